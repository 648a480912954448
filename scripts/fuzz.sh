#!/usr/bin/env bash
# Fuzzes the probe and the conversion of a file with libFuzzer under AddressSanitizer + UBSan,
# seeded from the real samples and a few tiny generated RealMedia files; and a file run through
# vellasto-worker processes, where a fault in the libraries must fail the file, not the program.
#
# Usage: scripts/fuzz.sh [options]
#   --time SECONDS   how long each target runs (default 300)
#   --target NAME    probe, convert, worker or all (default all)
#   --profile NAME   output settings of the conversion target: mp4, 3gp or mp3 (default mp4)
#   --smoke          a short run from the seeds alone with a fixed seed, for CI (30 s a target)
#   --keep-going     after a crash or hang, start again until the time is up
#   --build DIR      build folder (default build-fuzz)
#
# Inputs that crash or hang land in <build>/fuzz-artifacts/ and make the script fail. Keep
# each one (small) under tests/fuzz/inputs/ so the regression test replays it in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
targets=(probe convert worker)
profile=mp4
smoke=0
keep_going=0
timeout=300
build=build-fuzz
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --target)
      case "$2" in
        all) targets=(probe convert worker) ;;
        probe | convert | worker) targets=("$2") ;;
        *) echo "fuzz.sh: unknown target '$2' (probe, convert, worker, all)" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --profile) profile=$2; shift 2 ;;
    --smoke) smoke=1; seconds=30; shift ;;
    --keep-going) keep_going=1; shift ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVELLASTO_FUZZ=ON \
  -DVELLASTO_SANITIZE=address -DVELLASTO_BUILD_TESTS=OFF -DVELLASTO_BUILD_GUI=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target probe_fuzzer convert_fuzzer worker_fuzzer

# Seeds: the real samples, tiny files made by the ffmpeg program, and every input kept from
# earlier finds. Generated once per build folder.
seeds=$build/fuzz-seeds
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds.partial"
  samples=${VELLASTO_SAMPLES:-../shared/samples}
  if [ -d "$samples" ]; then
    find "$samples" -maxdepth 1 -type f \( -name '*.rm' -o -name '*.rmvb' -o -name '*.ra' \) \
      -exec cp {} "$seeds.partial/" \;
  fi
  make_seed() {
    local name=$1
    shift
    ffmpeg -nostdin -y -hide_banner -loglevel error "$@" "$seeds.partial/$name"
  }
  make_seed rv20_ra144.rm -f lavfi -i testsrc=size=64x48:rate=10:duration=1 \
    -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -c:v rv20 -c:a real_144 -ac 1
  make_seed rv10_ac3.rm -f lavfi -i testsrc=size=64x48:rate=10:duration=1 \
    -f lavfi -i sine=duration=1 -c:v rv10 -c:a ac3 -b:a 32k
  make_seed ra144.ra -f lavfi -i sine=sample_rate=8000:duration=1 -c:a real_144 -ac 1
  # Headers without packets: everything before the DATA chunk.
  python3 - "$seeds.partial/rv20_ra144.rm" "$seeds.partial/rv20_headers_only.rm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data[: data.index(b"DATA")])
PY
  mv "$seeds.partial" "$seeds"
fi
kept=()
[ -d tests/fuzz/inputs ] && kept=(tests/fuzz/inputs)

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
status=0
for target in "${targets[@]}"; do
  if [ "$smoke" = 1 ]; then
    # Always from the seeds alone, so a run shows the same thing each time.
    corpus=$build/fuzz-smoke/$target
    rm -rf "$corpus"
    mkdir -p "$corpus"
    extra=(-seed=1)
  else
    corpus=$build/fuzz-corpus/$target
    [ "$target" = convert ] && corpus=$corpus-$profile
    mkdir -p "$corpus"
    extra=()
  fi
  # Crashes, hangs, memory blow-ups and leaks fail the run; slow units are only listed.
  found() {
    find "$artifacts" -type f \( -name "$target-crash-*" -o -name "$target-timeout-*" \
      -o -name "$target-oom-*" -o -name "$target-leak-*" \) | wc -l
  }
  before=$(found)
  echo "== $target: ${seconds} s, corpus $corpus"
  # The programs abort a run that uses a minute of processor time or writes 64 MB (a crash,
  # to libFuzzer); the clock limit only catches a run that waits for ever, since a busy machine
  # stretches sound runs too. An input whose run leaks memory counts as a crash.
  # The programs' temporary inputs and outputs (a run that does not end can write a lot).
  work=$build/fuzz-work/$(basename "$corpus")
  rm -rf "$work"
  mkdir -p "$work"
  deadline=$((SECONDS + seconds))
  while :; do
    TMPDIR=$(realpath "$work") VELLASTO_FUZZ_PROFILE=$profile \
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/bin/${target}_fuzzer" "$corpus" "$seeds" "${kept[@]}" \
      -dict=fuzz/realmedia.dict -max_len=131072 -timeout="$timeout" -rss_limit_mb=2048 \
      -max_total_time="$((deadline - SECONDS))" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "${extra[@]}" && break
    status=1
    # The input that broke the run is saved and is not in the corpus, so a new run goes on
    # from where this one stopped.
    [ "$keep_going" = 1 ] && [ $((deadline - SECONDS)) -gt 10 ] || break
  done
  rm -rf "$work"
  after=$(found)
  [ "$after" -gt "$before" ] && status=1
done

if [ "$status" != 0 ]; then
  echo "fuzz.sh: inputs that crash or hang are in $artifacts" >&2
fi
exit "$status"
