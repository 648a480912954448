#!/usr/bin/env bash
# Builds the Debian packages vellasto-cli and vellasto with cpack and prints their paths.
# The build is a Debian one: its own folder, dpkg-buildflags' flags with every hardening
# feature (fortify, stack protector, relro and bindnow, PIE), no tests; cpack strips the
# programs. Usage: scripts/package.sh [build-dir]   (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
scripts/install-deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$build" -G Ninja -DVELLASTO_WERROR=ON -DVELLASTO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
if grep -qE '^VELLASTO_SANITIZE:STRING=.+' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is a sanitizer build; package from a plain one" >&2
  exit 2
fi
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vellasto*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls "$build"/vellasto-cli_*.deb "$build"/vellasto_*.deb
