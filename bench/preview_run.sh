#!/usr/bin/env bash
# Benchmarks the preview player: plays each real sample and a 640x352 RV20 file in real time
# for up to 10 s with the silent output, next to the ffmpeg program decoding the same file in
# real time (-re) and scaling its pictures to the pane's size, and writes the figures into
# README.md between the preview-bench markers (details in bench/out/preview/results.json).
#
#   bench/preview_run.sh [--seconds N] [--no-build]
set -euo pipefail
bench="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$bench")"
out="$bench/out/preview"
build="$out/build"
seconds=10
build_it=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift ;;
    --no-build) build_it=0 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$out"
if [ "$build_it" = 1 ]; then
  echo "building preview_bench (Release) in $build ..."
  cmake -S "$bench/preview" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$out/build.log" 2>&1
  cmake --build "$build" --target preview_bench -j 2 >>"$out/build.log" 2>&1
fi
rv20="$out/rv20_640x352.rm"
if [ ! -s "$rv20" ]; then
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x352:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 12 \
    -c:v rv20 -b:v 900k -g 50 -c:a ac3 -b:a 128k "$rv20"
fi
samples="${VELLASTO_SAMPLES:-$repo/../shared/samples}"
files=()
for f in "$samples"/*.rm "$samples"/*.ra; do [ -f "$f" ] && files+=("$f"); done
files+=("$rv20")
exec env PYTHONDONTWRITEBYTECODE=1 python3 "$bench/preview/report.py" "$build/bin/preview_bench" \
  "$seconds" "$out" "$repo/README.md" "${files[@]}"
