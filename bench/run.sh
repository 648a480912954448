#!/usr/bin/env bash
# Benchmarks vellasto-cli against the ffmpeg program on the same work.
#
# Builds vellasto-cli in Release into bench/out/build, makes the inputs under bench/out/inputs,
# measures per format, the eight-file batch, probing and the real sample files, and writes the
# results table into README.md between the bench markers (details in bench/out/results.md).
#
#   bench/run.sh                 everything, 5 repetitions
#   bench/run.sh --reps 3 --formats ipod,mp3 --suites formats
#   bench/run.sh --quick         try the harness in a minute (README left alone)
#   bench/run.sh --no-build      measure the vellasto-cli already in bench/out/build
#   bench/run.sh --no-build --suites batch   measure one part again; the README keeps the
#                                others from the last full run, each with its own date
#   bench/run.sh --report-only   rewrite the README block from bench/out/results.json
#   bench/profile.sh ipod [--tool callgrind]   where the time goes, side by side
#   bench/run.sh --help          all options
set -euo pipefail

bench="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$bench")"
out="$bench/out"
build="$out/build"

build_it=1
for arg in "$@"; do
  case "$arg" in
    --no-build|--report-only|--cli|--cli=*|--help|-h) build_it=0 ;;
  esac
done
args=()
for arg in "$@"; do
  [ "$arg" = "--no-build" ] || args+=("$arg")
done

mkdir -p "$out"
if [ -x "$repo/scripts/install-deps.sh" ] && command -v dpkg-query >/dev/null; then
  "$repo/scripts/install-deps.sh" || echo "warning: scripts/install-deps.sh failed" >&2
fi

cli_args=()
if [ "$build_it" = 1 ]; then
  echo "building vellasto-cli (Release) in $build ..."
  if cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       -DVELLASTO_BUILD_TESTS=OFF >"$out/build.log" 2>&1 &&
     cmake --build "$build" --target vellasto-cli -j 2 >>"$out/build.log" 2>&1; then
    cli_args=(--cli "$build/bin/vellasto-cli")
  else
    echo "vellasto-cli does not build (see $out/build.log): measuring the ffmpeg side only"
    cli_args=(--cli "")
  fi
fi

exec env PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$bench${PYTHONPATH:+:$PYTHONPATH}" python3 -m vbench \
  ${cli_args[@]+"${cli_args[@]}"} ${args[@]+"${args[@]}"}
