#!/usr/bin/env bash
# Pictures of the preview pane (a file playing, the volume menu open) on the offscreen
# platform. Usage: scripts/preview-screenshots.sh [build-dir] [output-folder] [media file]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
folder=${2:-$build/screenshots}
media=${3:-${VELLASTO_SAMPLES:-../shared/samples}/rv30_cook_bframes.rm}
cmake --build "$build" --target preview_screenshots -j2 >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/preview_screenshots" "$media" "$folder"
