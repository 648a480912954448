#!/usr/bin/env bash
# Builds the Debian package of the programs with cpack from a Release build and prints its
# path. Usage: scripts/package.sh [build-dir]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DVELLASTO_WERROR=ON -DVELLASTO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vellasto_*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
deb=$(ls "$build"/vellasto_*.deb)
echo "$deb"
