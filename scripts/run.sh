#!/usr/bin/env bash
# Installs dependencies, builds and starts Vellasto. Without arguments it opens the window;
# with arguments it runs the command-line converter with them (scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target vellasto-cli
  exec build/bin/vellasto-cli "$@"
fi
cmake --build build -j"$(nproc)" --target vellasto vellasto-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on; convert from the command line instead: build/bin/vellasto-cli --help" >&2
  exit 1
fi
exec build/bin/vellasto
