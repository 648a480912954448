#!/usr/bin/env bash
# Picture quality of today's H.264 format against the catalogue's "MP4 - MPEG4" at about the
# same file size: both at every quality level on one 640x352 RealVideo source, each output's
# size, PSNR and SSIM against the decoded source (the ffmpeg program's psnr and ssim filters).
#
#   bench/modern_quality.sh path/to/vellasto-cli [SOURCE.rm]
set -euo pipefail
cli="$(realpath "${1:?usage: modern_quality.sh VELLASTO_CLI [SOURCE.rm]}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source="${2:-}"
if [ -z "$source" ]; then
  source="$work/source_640x352.rm"
  # Moving test pattern with film-like grain, RealVideo 2 at a generous rate.
  ffmpeg -hide_banner -nostdin -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x352:rate=25,noise=alls=6:allf=t:all_seed=7,trim=duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" \
    -c:v rv20 -b:v 4000k -qmin 2 -c:a ac3 -b:a 192k "$source"
fi
ffmpeg -hide_banner -nostdin -loglevel error -y -i "$source" -map 0:v -c:v ffv1 "$work/reference.mkv"

printf '%-32s %-8s %10s %8s %8s\n' format level bytes PSNR SSIM
for format in "MP4 - MPEG4 Video (*.mp4)" "MP4 - H.264 / AAC (any device)"; do
  for level in Highest Higher Normal Lower Lowest; do
    out="$work/out-$level"
    rm -rf "$out"
    "$cli" --format "$format" --video-quality "$level" --audio-quality Normal \
      --output-dir "$out" "$source" >/dev/null 2>&1
    file="$(ls "$out"/*)"
    video_bytes="$(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$file" |
      awk '{s+=$1} END {print s}')"
    scores="$(ffmpeg -hide_banner -nostdin -i "$file" -i "$work/reference.mkv" -lavfi \
      "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr;[0:v]setpts=PTS-STARTPTS[c];[1:v]setpts=PTS-STARTPTS[d];[c][d]ssim" \
      -f null - 2>&1 || true)"
    psnr="$(grep -o 'PSNR.*average:[0-9.inf]*' <<<"$scores" | grep -o 'average:[0-9.inf]*' | cut -d: -f2)"
    ssim="$(grep -o 'SSIM.*All:[0-9.]*' <<<"$scores" | grep -o 'All:[0-9.]*' | cut -d: -f2)"
    printf '%-32s %-8s %10s %8s %8s\n' "${format:0:32}" "$level" "$video_bytes" "$psnr" "$ssim"
  done
done
