#!/usr/bin/env bash
# Profiles one format: perf (default) or callgrind over vellasto-cli and the ffmpeg program on
# the same work, with CPU seconds per library side by side. Run bench/run.sh first (inputs).
#
#   bench/profile.sh ipod
#   bench/profile.sh mp3 --input bench/out/inputs/audio.ra
#   bench/profile.sh ipod --tool callgrind --input bench/out/inputs/batch/clip-1.rm
#
# vellasto-cli is built for this in bench/out/build-profile (Release with symbols and frame
# pointers); --cli PATH measures another build instead.
set -euo pipefail

bench="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$bench")"
build="$bench/out/build-profile"

build_it=1
for arg in "$@"; do
  case "$arg" in --cli|--cli=*|--help|-h) build_it=0 ;; esac
done
if [ "$build_it" = 1 ]; then
  mkdir -p "$bench/out"
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLASTO_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=-g -fno-omit-frame-pointer" >"$bench/out/build-profile.log" 2>&1
  cmake --build "$build" --target vellasto-cli -j 2 >>"$bench/out/build-profile.log" 2>&1 ||
    { echo "vellasto-cli does not build: see $bench/out/build-profile.log" >&2; exit 1; }
fi

exec env PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$bench${PYTHONPATH:+:$PYTHONPATH}" python3 -m vbench.profile "$@"
