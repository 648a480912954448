#!/usr/bin/env bash
# What a worker process costs per file: the start of vellasto-worker up to the point where it
# waits for work (libraries bound) and its end, against the ffmpeg program's whole run over a
# tiny file, and vellasto-cli's wall time per file over a list of such files (each read and
# converted by a worker of its own) against the ffmpeg program run once per file.
#
#   bench/worker_overhead.sh BIN [COUNT]
#     BIN     folder holding vellasto-cli and vellasto-worker (a Release build)
#     COUNT   files and starts measured (default 40); the files are 0.2 s of AC-3 in .ra
#
# Work happens under bench/out/worker-overhead.
set -euo pipefail

bin=$(realpath "$1")
count=${2:-40}
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/out/worker-overhead"
rm -rf "$out"
mkdir -p "$out/in" "$out/ours" "$out/theirs"

ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.2" \
  -c:a ac3 -b:a 64k -ac 2 -f rm "$out/tiny.ra"
for i in $(seq -w 1 "$count"); do ln "$out/tiny.ra" "$out/in/f$i.ra"; done

now() { date +%s.%N; }
per_ms() { python3 -c "import sys; print('%.1f' % ((float(sys.argv[2]) - float(sys.argv[1])) * 1000 / int(sys.argv[3])))" "$1" "$2" "$count"; }

start=$(now)
for _ in $(seq "$count"); do "$bin/vellasto-worker" </dev/null 3>/dev/null; done
worker_ms=$(per_ms "$start" "$(now)")

start=$(now)
for _ in $(seq "$count"); do ffmpeg -v error -version >/dev/null; done
ffmpeg_start_ms=$(per_ms "$start" "$(now)")

start=$(now)
"$bin/vellasto-cli" -f WAV -o "$out/ours" "$out"/in/*.ra >/dev/null 2>&1
cli_ms=$(per_ms "$start" "$(now)")

start=$(now)
for f in "$out"/in/*.ra; do
  ffmpeg -v error -y -i "$f" -c:a pcm_s16le "$out/theirs/$(basename "${f%.ra}").wav"
done
ffmpeg_ms=$(per_ms "$start" "$(now)")

ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
echo "| measure | vellasto | ffmpeg | ratio |"
echo "|---|---|---|---|"
echo "| start to exit, no work (ms) | $worker_ms | $ffmpeg_start_ms | $(ratio "$worker_ms" "$ffmpeg_start_ms") |"
echo "| wall per 0.2 s file to WAV, $count files (ms) | $cli_ms | $ffmpeg_ms | $(ratio "$cli_ms" "$ffmpeg_ms") |"
