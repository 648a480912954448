#!/usr/bin/env bash
# Installs dependencies, builds with warnings as errors and runs every test.
# Usage: scripts/test.sh [build-dir] [extra cmake args...]
#   scripts/test.sh build-asan -DVELLASTO_SANITIZE=address
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DVELLASTO_WERROR=ON "$@"
cmake --build "$build" -j"$(nproc)"
# The cluster tests start Slurm daemons of their own: scripts/test-cluster.sh runs them.
# Leaks inside the system libraries are not ours to mend (sanitizer builds only).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE cluster
