#!/usr/bin/env bash
# Pictures of the preview pane (a file playing, paused mid-file with its time, the volume menu
# open, a file with sound only, the pane during a batch) on a virtual X display.
# Usage: scripts/preview-screenshots.sh [build-dir] [output-folder] [media file] [sound file]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
folder=${2:-$build/screenshots}
samples=${VELLASTO_SAMPLES:-../shared/samples}
media=${3:-$samples/rv30_cook_bframes.rm}
sound=${4:-$samples/cook_stereo.rm}
cmake --build "$build" --target preview_screenshots -j2 >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bin/preview_screenshots" "$media" "$folder" "$sound"
