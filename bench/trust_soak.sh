#!/usr/bin/env bash
# Soak of the output writer: RUNS conversions killed at random moments (SIGKILL or SIGINT,
# overwriting or not, several formats), then one --skip-existing run per format. Checks that
# every file under a final name decodes completely and matches its input's length, that
# nothing under a final name is partial unless its record says so, and that every input ends
# up with a complete recorded output.
#
#   bench/trust_soak.sh CLI [RUNS] [SEED]
#     CLI   the vellasto-cli to check
#     RUNS  killed runs (default 200)
#     SEED  random seed (default 1)
#
# Work happens under bench/out/trust-soak ($TRUST_SOAK_DIR when set); the figures end the
# output, and the exit status is 1 when a check fails. The 200 runs take several minutes;
# the tests run it with 12 (TrustSoak.Short), and tests/cli/cli_trust_test.cpp has a case per
# fault.
set -euo pipefail

cli=$(realpath "$1")
runs=${2:-200}
RANDOM=${3:-1}
work=${TRUST_SOAK_DIR:-"$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/out/trust-soak"}
rm -rf "$work"
mkdir -p "$work/in" "$work/out"

# Inputs of known length: video .rm, audio .ra with and without a length in the header, and
# two inputs of one name in different folders.
mkin() {  # name seconds args...
  local name=$1 seconds=$2
  shift 2
  ffmpeg -nostdin -v error -y "$@" >/dev/null
  echo "$name $seconds" >>"$work/lengths"
}
mkdir -p "$work/in/a" "$work/in/b"
mkin in/a/clip.rm 8 -f lavfi -i "testsrc2=size=320x240:rate=25:duration=8" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" \
  -c:v rv20 -b:v 400k -c:a ac3 -b:a 64k -ac 2 -f rm "$work/in/a/clip.rm"
mkin in/b/clip.rm 5 -f lavfi -i "testsrc=size=176x144:rate=25:duration=5" \
  -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=5" \
  -c:v rv20 -b:v 200k -c:a ac3 -b:a 64k -ac 2 -f rm "$work/in/b/clip.rm"
mkin in/talk.ra 30 -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=30" \
  -c:a ac3 -b:a 64k -ac 2 -f rm "$work/in/talk.ra"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=550:sample_rate=44100:duration=20" \
  -c:a ac3 -b:a 64k -ac 2 -f rm pipe:1 >"$work/in/nolength.ra"
echo "in/nolength.ra 20" >>"$work/lengths"
inputs=("$work/in/a/clip.rm" "$work/in/b/clip.rm" "$work/in/talk.ra" "$work/in/nolength.ra")

formats=("MP4 - MPEG4" "RM - Real Video" "RA - Real Audio" "MP3" "WAV" "FLV" "OGG" "AVI - XviD")
folder_of() { echo "$work/out/$(echo "$1" | tr -c 'A-Za-z0-9\n' '_')"; }
for format in "${formats[@]}"; do mkdir -p "$(folder_of "$format")"; done

killed=0 interrupted=0 finished=0
start=$(date +%s)
for ((i = 0; i < runs; i++)); do
  format=${formats[RANDOM % ${#formats[@]}]}
  args=(-f "$format" -o "$(folder_of "$format")")
  case $((RANDOM % 3)) in
    0) args+=(--overwrite) ;;
    1) args+=(--skip-existing) ;;
  esac
  ((RANDOM % 2)) && args+=(-j 2)
  "$cli" "${args[@]}" "${inputs[@]}" >/dev/null 2>&1 &
  pid=$!
  # A random moment within the first 2.5 s (most runs take longer).
  sleep "$((RANDOM % 2500 / 1000)).$(printf '%03d' $((RANDOM % 1000)))"
  if ! kill -0 "$pid" 2>/dev/null; then
    finished=$((finished + 1))
  elif ((RANDOM % 4)); then
    kill -9 "$pid" 2>/dev/null && killed=$((killed + 1))
  else
    kill -INT "$pid" 2>/dev/null && interrupted=$((interrupted + 1))
  fi
  wait "$pid" 2>/dev/null || true
done
soak_seconds=$(($(date +%s) - start))
sleep 4  # temporary files of the last killed runs are old enough to be taken for dead

reruns_ok=0
for format in "${formats[@]}"; do
  if "$cli" --skip-existing -f "$format" -o "$(folder_of "$format")" "${inputs[@]}" \
    >"$(folder_of "$format").summary" 2>/dev/null; then
    reruns_ok=$((reruns_ok + 1))
  fi
done

python3 - "$work" "$runs" "$killed" "$interrupted" "$finished" "$soak_seconds" "$reruns_ok" \
  "${#formats[@]}" <<'PY'
import os, subprocess, sys
work, runs, killed, interrupted, finished, seconds, reruns_ok, nformats = sys.argv[1:]
lengths = {}
for line in open(os.path.join(work, "lengths")):
    name, value = line.split()
    lengths[os.path.join(work, name)] = float(value)

def record(path):
    try:
        text = os.getxattr(path, "user.vellasto.output").decode()
    except OSError:
        return None
    return dict(l.split("=", 1) for l in text.splitlines()[1:] if "=" in l)

def decoded_seconds(path):
    # Decodes every stream; returns (error lines, seconds decoded).
    run = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-stats_period", "0.1", "-i", path,
                          "-f", "null", "-", "-progress", "pipe:1"], capture_output=True, text=True)
    seconds = 0.0
    for line in run.stdout.splitlines():
        if line.startswith("out_time_us="):
            try: seconds = max(seconds, int(line.split("=")[1]) / 1e6)
            except ValueError: pass
    errors = [l for l in run.stderr.splitlines() if l.strip()]
    return errors, seconds, run.returncode

finals = complete = partial = unrecorded = bad_decode = bad_length = 0
temporaries = 0
missing = 0
problems = []
out = os.path.join(work, "out")
for folder in sorted(os.listdir(out)):
    path_folder = os.path.join(out, folder)
    if not os.path.isdir(path_folder): continue
    covered = set()
    for name in sorted(os.listdir(path_folder)):
        path = os.path.join(path_folder, name)
        if name.startswith(".vellasto-part-"):
            temporaries += 1
            continue
        if name.startswith("."): continue
        finals += 1
        r = record(path)
        if r is None:
            unrecorded += 1
            problems.append("no record: " + path)
            continue
        if r.get("state") == "partial":
            partial += 1
            continue
        complete += 1
        covered.add(r["input"])
        errors, secs, code = decoded_seconds(path)
        if errors or code:
            bad_decode += 1
            problems.append("decode errors: %s: %s" % (path, errors[:2]))
        want = lengths.get(r["input"])
        if want is not None and abs(secs - want) > max(0.5, 0.02 * want):
            bad_length += 1
            problems.append("length %.2f s, input %.2f s: %s" % (secs, want, path))
    for input_path in lengths:
        if input_path not in covered:
            missing += 1
            problems.append("no complete output of %s in %s" % (input_path, folder))

print("runs %s (killed -9: %s, Ctrl-C: %s, ended before the signal: %s) in %s s"
      % (runs, killed, interrupted, finished, seconds))
print("--skip-existing reruns that exited 0: %s of %s" % (reruns_ok, nformats))
print("files under a final name: %d; complete (recorded): %d; partial (recorded): %d; "
      "without a record: %d" % (finals, complete, partial, unrecorded))
print("complete ones that decode with errors: %d; whose length differs from the input's: %d"
      % (bad_decode, bad_length))
print("inputs without a complete output after the reruns: %d; temporary files left: %d"
      % (missing, temporaries))
for p in problems[:20]: print("  " + p)
sys.exit(1 if unrecorded or bad_decode or bad_length or missing else 0)
PY
