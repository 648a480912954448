#!/usr/bin/env bash
# Prints one hash per output stream for a fixed set of conversions, so a change that must not
# alter output (a refactor, a threading change) can be checked: run it before and after and
# diff the two listings.
#
#   bench/stream_hashes.sh path/to/vellasto-cli > before.txt
#   ... change, rebuild ...
#   bench/stream_hashes.sh path/to/vellasto-cli > after.txt && diff before.txt after.txt
#
# Inputs: a generated 12 s RV20 + noisy AC-3 movie and the sample files beside the repository
# (VELLASTO_SAMPLES or ../shared/samples) when present.
set -euo pipefail
cli="$(realpath "${1:?usage: stream_hashes.sh VELLASTO_CLI [FORMAT...]}")"
shift
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=("iPod" "AVI - XviD" "MP3" "WAV" "3GP" "FLV")
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
samples="${VELLASTO_SAMPLES:-$repo/../shared/samples}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ffmpeg -hide_banner -nostdin -loglevel error -y \
  -f lavfi -i "testsrc2=size=320x240:rate=25,trim=duration=12,format=yuv420p,noise=alls=5:allf=t:all_seed=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=12" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.08:sample_rate=44100:duration=12:seed=1" \
  -filter_complex "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[a]" \
  -map 0:v -map "[a]" -c:v rv20 -b:v 800k -qmin 3 -g 250 -c:a ac3 -b:a 192k "$work/generated.rm"
inputs=("$work/generated.rm")
for name in rv30_cook_bframes.rm cook_stereo.rm rv20_sipr_vfr.rm; do
  [ -f "$samples/$name" ] && inputs+=("$samples/$name")
done

for format in "${formats[@]}"; do
  for input in "${inputs[@]}"; do
    out="$work/out"
    rm -rf "$out"
    if ! "$cli" --format "$format" --output-dir "$out" "$input" >/dev/null 2>"$work/log"; then
      echo "$format $(basename "$input"): conversion failed"; continue
    fi
    for file in "$out"/*; do
      echo "$format $(basename "$input"): file,MD5=$(md5sum < "$file" | cut -d' ' -f1)"
      ffmpeg -hide_banner -nostdin -loglevel error -i "$file" -map 0 -c copy -f streamhash -hash md5 - |
        sed "s|^|$format $(basename "$input"): |"
    done
  done
done
