#!/usr/bin/env bash
# Installs dependencies, builds and starts the command-line converter with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target vellasto-cli
exec build/bin/vellasto-cli "$@"
