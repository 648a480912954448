#!/usr/bin/env bash
# Builds the Debian package of the programs with cpack from an optimised build (cpack strips
# the programs) and prints its path. Usage: scripts/package.sh [build-dir]   (default build, the one scripts/test.sh uses)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DVELLASTO_WERROR=ON >/dev/null
if grep -qE '^VELLASTO_SANITIZE:STRING=.+|^CMAKE_BUILD_TYPE:STRING=Debug' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is a sanitizer or debug build; package from an optimised one" >&2
  exit 2
fi
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vellasto_*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
deb=$(ls "$build"/vellasto_*.deb)
echo "$deb"
