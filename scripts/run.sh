#!/usr/bin/env bash
# Installs dependencies, builds and starts Vellasto. Without arguments it opens the window;
# with arguments it runs the command-line converter with them (scripts/run.sh --help).
# File names are taken from the folder it is called from; the build goes to build/ in the
# source tree, with both programs, so `cmake --install build --strip` can follow.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
"$source_dir/scripts/install-deps.sh"
cmake -S "$source_dir" -B "$source_dir/build" -G Ninja >/dev/null
targets=(vellasto-cli)
if grep -q '^vellasto:' <(cmake --build "$source_dir/build" --target help 2>/dev/null); then
  targets+=(vellasto)
fi
cmake --build "$source_dir/build" -j"$(nproc)" --target "${targets[@]}"
if [ $# -gt 0 ]; then
  exec "$source_dir/build/bin/vellasto-cli" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on; convert from the command line instead: $source_dir/build/bin/vellasto-cli --help" >&2
  exit 1
fi
exec "$source_dir/build/bin/vellasto"
