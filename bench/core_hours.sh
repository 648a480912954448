#!/usr/bin/env bash
# Conversion speed per core, for sizing a cluster run: processor time (user + system) of
# vellasto-cli --jobs 1 pinned to one core, per second of input, and what that makes in
# core-hours for archives of 1,000 and 100,000 files.
#
#   bench/core_hours.sh CLI [FORMAT] [MINUTES]
#     CLI      the vellasto-cli to measure
#     FORMAT   output format (default "iPod")
#     MINUTES  average length of an archive's file for the table (default 45)
#
# Inputs: a generated 10-minute lecture-like file (320x240 RV20 with moving noise, AC-3 stereo,
# 25 fps) and the real samples with video in ../shared/samples (or $VELLASTO_SAMPLES) when
# present. Work happens under bench/out/core-hours.
set -euo pipefail

cli=$(realpath "$1")
format=${2:-iPod}
minutes=${3:-45}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$here/out/core-hours
samples=${VELLASTO_SAMPLES:-$here/../../shared/samples}
rm -rf "$out"
mkdir -p "$out"

lecture=$out/lecture-10min.rm
ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=320x240:rate=25:duration=600,noise=alls=6:allf=t:all_seed=1" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=600" \
    -c:v rv20 -b:v 350k -c:a ac3 -b:a 64k -ac 2 "$lecture"
inputs=("$lecture")
for name in rv20_noaudio_index.rm rv30_cook_bframes.rm rv20_sipr_vfr.rm; do
    [ -f "$samples/$name" ] && inputs+=("$samples/$name")
done

echo "| Input | Length converted | CPU time | Input seconds per CPU second |"
echo "|---|---|---|---|"
rate=""
slowest=""
for input in "${inputs[@]}"; do
    rm -rf "$out/o" && mkdir "$out/o"
    /usr/bin/time -f "%U %S" -o "$out/time" taskset -c 0 \
        "$cli" -f "$format" -j 1 --json -o "$out/o" "$input" >"$out/result" 2>/dev/null
    read -r user system <"$out/time"
    # Length actually written (headers of real files often promise more than they hold).
    length=$(jq -r '.output_duration // 0' "$out/result")
    speed=$(awk -v l="$length" -v u="$user" -v s="$system" 'BEGIN { printf "%.1f", l / (u + s) }')
    [ -n "$rate" ] || rate=$speed
    if [ -z "$slowest" ] || awk -v a="$speed" -v b="$slowest" 'BEGIN { exit !(a < b) }'; then
        slowest=$speed
    fi
    printf '| %s | %.1f s | %.2f s | %s |\n' "$(basename "$input")" "$length" \
        "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "$speed"
done

echo
echo "Core-hours for files of $minutes minutes on average, format $format, at the lecture's rate"
echo "($rate) and at the slowest rate measured ($slowest):"
echo
echo "| Files | Hours of input | Core-hours at $rate | Core-hours at $slowest |"
echo "|---|---|---|---|"
for files in 1000 100000; do
    awk -v n="$files" -v m="$minutes" -v r="$rate" -v w="$slowest" 'BEGIN {
        hours = n * m / 60
        printf "| %d | %d | %d | %d |\n", n, hours, hours / r + 0.5, hours / w + 0.5 }'
done
