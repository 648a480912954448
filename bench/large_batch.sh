#!/usr/bin/env bash
# A very long list of tiny files through vellasto-cli: peak memory, peak open file handles and
# wall time with --jobs 2 against --jobs 1, and against the ffmpeg program run once per file
# over its first 20 files (its time scaled up to the whole list).
#
#   bench/large_batch.sh CLI [COUNT] [FORMAT]
#     CLI     the vellasto-cli to measure (a Release build)
#     COUNT   files in the list (default 10000)
#     FORMAT  output format (default "WAV"); the files are 0.2 s of AC-3 audio in .ra
#
# Work happens under bench/out/large-batch (inputs are hard links of one generated file).
set -euo pipefail

cli=$(realpath "$1")
count=${2:-10000}
format=${3:-WAV}
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/out/large-batch"
rm -rf "$out"
mkdir -p "$out/in" "$out/result"

ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.2" \
  -c:a ac3 -b:a 64k -ac 2 -f rm "$out/tiny.ra"
python3 -c 'import os, sys
for i in range(int(sys.argv[2])): os.link(sys.argv[1], "%s/f%05d.ra" % (sys.argv[3], i))' \
  "$out/tiny.ra" "$count" "$out/in"

# Runs the program; prints "wall_s peak_rss_kb peak_fds".
measure() {
  local jobs=$1
  rm -rf "$out/o$jobs" && mkdir "$out/o$jobs"
  /usr/bin/time -f "%e %M" -o "$out/time$jobs" \
    "$cli" -f "$format" -j "$jobs" -o "$out/o$jobs" "$out/in" >"$out/summary$jobs" 2>/dev/null &
  local timer=$!
  local peak=0 pid n
  sleep 0.05
  pid=$(pgrep -P "$timer" || true)
  while kill -0 "$timer" 2>/dev/null; do
    if [ -n "$pid" ] && [ -d "/proc/$pid/fd" ]; then
      n=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
      if ((n > peak)); then peak=$n; fi
    fi
    sleep 0.2
  done
  wait "$timer" || true
  echo "$(cat "$out/time$jobs") $peak"
}

read -r wall1 rss1 fds1 < <(measure 1)
read -r wall2 rss2 fds2 < <(measure 2)
done1=$(grep -c ' Done ' "$out/summary1" || true)
done2=$(grep -c ' Done ' "$out/summary2" || true)

# The ffmpeg program, once per file, over the first 20 files, scaled to the list.
sample=$((count < 20 ? count : 20))
start=$(date +%s.%N)
for ((i = 0; i < sample; ++i)); do
  f=$(printf 'f%05d' "$i")
  ffmpeg -v error -y -i "$out/in/$f.ra" "$out/result/$f.wav" </dev/null
done
end=$(date +%s.%N)
ffmpeg_wall=$(echo "($end - $start) * $count / $sample" | bc -l)

printf 'Files: %d tiny .ra files to %s\n' "$count" "$format"
printf '%-10s %10s %12s %10s %8s\n' run wall_s peak_MB peak_fds done
printf '%-10s %10.1f %12.1f %10d %8d\n' "--jobs 1" "$wall1" "$(echo "$rss1 * 1024 / 1000000" | bc -l)" "$fds1" "$done1"
printf '%-10s %10.1f %12.1f %10d %8d\n' "--jobs 2" "$wall2" "$(echo "$rss2 * 1024 / 1000000" | bc -l)" "$fds2" "$done2"
printf 'speed-up of --jobs 2: %.2fx\n' "$(echo "$wall1 / $wall2" | bc -l)"
printf 'ffmpeg program once per file (sampled %d, scaled): %.1f s; --jobs 1 is %.2fx as fast\n' \
  "$sample" "$ffmpeg_wall" "$(echo "$ffmpeg_wall / $wall1" | bc -l)"
