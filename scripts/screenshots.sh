#!/usr/bin/env bash
# Builds the window and saves screenshots of its main states (among them the batch overview
# mid-batch, two files at once, and paused) into build/screenshots/, on a
# virtual X display. Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 --target gui_screenshots
mkdir -p "$build/screenshots"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bin/gui_screenshots" "$build/screenshots"
# The window on a 1366x768 screen at 125 %.
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.25 xvfb-run -a -s "-screen 0 1366x768x24" \
  "$build/bin/gui_screenshots" "$build/screenshots" small

# The preview pane on its own: playing, paused mid-file with its time, the volume menu open,
# a file with sound only, during a batch.
scripts/preview-screenshots.sh "$build" "$build/screenshots"
