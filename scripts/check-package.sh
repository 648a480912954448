#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: its dependencies and file list
# (dpkg-deb -I / -c) against what the source tree holds, then unpacks it into a throwaway root
# and runs the programs from there: the command line's --version and a conversion, and the
# window's start.
# Usage: scripts/check-package.sh [build-dir]   (default build, the one scripts/test.sh uses)
#        scripts/check-package.sh FILE.deb      (checks a package built before)
set -euo pipefail
if [[ "${1:-}" == *.deb ]]; then
  deb=$(realpath "$1")
  cd "$(dirname "$0")/.."
else
  cd "$(dirname "$0")/.."
  deb=$(scripts/package.sh "${1:-build}" | tail -n 1)
fi

failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

info=$(dpkg-deb -I "$deb")
files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }

# ---- control fields ----
[ "$(field Package)" = vellasto ] || fail "package name is '$(field Package)', not vellasto"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture '$(field Architecture)'"

# ---- dependencies ----
# Names only, without versions or alternatives' order.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*//; s/^ *//; s/ *$//' | sed '/^$/d' | sort -u)
require_depend() {
  printf '%s\n' "$depends" | grep -qx "$1" || fail "Depends lacks $1 ($2)"
}
# The FFmpeg libraries are loaded at run time by the major versions of the headers built
# against; the package must pull in exactly those.
for module in libavcodec libavformat libavutil libswscale libswresample; do
  major=$(pkg-config --modversion "$module" | cut -d. -f1)
  require_depend "$module$major" "loaded at run time"
done
require_depend libopencore-amrnb0 "AMR-NB encoder of 3GP output"
require_depend libc6 "found by dpkg-shlibdeps"
require_depend libstdc++6 "found by dpkg-shlibdeps"
if [ -f app/gui/CMakeLists.txt ]; then
  require_depend libqt6widgets6 "the window"
  require_depend qt6-qpa-plugins "the window's platform plugin"
fi
if [ -f preview/CMakeLists.txt ]; then
  require_depend libpulse0 "the preview's sound (libpulse-simple.so.0)"
fi
# Every name must be a package Debian knows, and apt must be able to install the whole set.
while read -r name; do
  apt-cache show "$name" >/dev/null 2>&1 || dpkg-query -W "$name" >/dev/null 2>&1 ||
    fail "Depends names '$name', which no package source knows"
done <<<"$depends"
if ! simulated=$(apt-get install -s "$(realpath "$deb")" 2>&1); then
  fail "apt cannot install the package: $(printf '%s\n' "$simulated" | grep -E '^E:|Depends' | head -5)"
fi

# ---- file list ----
require_file() {
  printf '%s\n' "$files" | grep -qx "$1" || fail "missing $1 ($2)"
}
require_match() {
  printf '%s\n' "$files" | grep -qE "$1" || fail "nothing matches $1 ($2)"
}
require_file /usr/bin/vellasto-cli "the command line"
require_file /usr/bin/vellasto-worker "the worker that reads and converts each file"
if [ -f app/gui/CMakeLists.txt ]; then
  require_file /usr/bin/vellasto "the window"
fi
# What the tree ships beside the programs: man pages, completions, desktop entries, icons
# and the help page, wherever their owners keep them.
while read -r page; do
  [ -n "$page" ] || continue
  name=$(basename "$page" .in)
  section=${name##*.}
  require_match "^/usr/share/man/man$section/$name(\\.gz)?\$" "man page $page"
done < <(find cli app -type f \( -name '*.[1-8]' -o -name '*.[1-8].in' \) 2>/dev/null)
if find cli -type f \( -name '*completion*' -o -name '*.bash' \) 2>/dev/null | grep -q .; then
  require_match "^/usr/share/bash-completion/completions/vellasto-cli\$" "bash completion"
fi
while read -r entry; do
  [ -n "$entry" ] || continue
  require_match "^/usr/share/applications/.*$(basename "$entry")\$" "desktop entry $entry"
done < <(find app -type f -name '*.desktop*' 2>/dev/null | sed 's/\.in$//')
if find app -type f -name '*.desktop*' 2>/dev/null | grep -q .; then
  require_match '^/usr/share/(icons/.*|pixmaps/)[^/]+\.(png|svg|xpm)$' "the window's icon"
fi
if find app -type f -name '*.html' 2>/dev/null | grep -q .; then
  require_match '^/usr/share/.*\.html$' "the help page"
fi
# Nothing outside /usr, no test or fuzz programs, no bundled FFmpeg.
outside=$(printf '%s\n' "$files" | grep -vE '^/(usr(/.*)?)?$' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
stray=$(printf '%s\n' "$files" | grep -E '_tests$|_fuzzer$|/lib(av|sw)[a-z]*\.so' || true)
[ -z "$stray" ] || fail "should not be packaged: $stray"

# ---- unpacked into a throwaway root ----
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# The program's settings and scripts go to the throwaway root, not to the user's folders.
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
cli=$root/usr/bin/vellasto-cli
if readelf -d "$cli" | grep -qE 'RPATH|RUNPATH'; then
  fail "vellasto-cli carries a library search path: $(readelf -d "$cli" | grep -E 'RPATH|RUNPATH')"
fi
version=$("$cli" --version 2>&1) || fail "vellasto-cli --version failed: $version"
expected=$(sed -n 's/^project(Vellasto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
printf '%s\n' "$version" | grep -q "vellasto-cli $expected" ||
  fail "--version says '$version', not vellasto-cli $expected"
# Installed, the program has no Common/ folder beside it: every library comes from the system.
for module in libavutil libavcodec libavformat libswscale libswresample; do
  printf '%s\n' "$version" | grep -qE "^$module .*\(system\)\$" ||
    fail "--version does not show $module loaded from the system: $version"
done

mkdir -p "$root/work/in" "$root/work/out"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=176x144:rate=25:duration=2 \
  -f lavfi -i sine=frequency=440:duration=2 -c:v rv20 -c:a ac3 "$root/work/in/clip.rm"
if log=$("$cli" -f "MP3 - Mpeg Layer3 Audio (*.mp3)" -o "$root/work/out" "$root/work/in/clip.rm" 2>&1); then
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$root/work/out/clip.mp3" 2>/dev/null || true)
  awk -v d="${duration:-0}" 'BEGIN { exit !(d > 1.8 && d < 2.3) }' ||
    fail "the conversion from the unpacked package wrote '${duration:-nothing}' s, not 2 s"
else
  fail "a conversion from the unpacked package failed: $log"
fi

# The window starts from the unpacked package and stays up (offscreen: no display needed).
if [ -x "$root/usr/bin/vellasto" ]; then
  started=0
  QT_QPA_PLATFORM=offscreen timeout 8 "$root/usr/bin/vellasto" >"$root/window.log" 2>&1 ||
    started=$?
  [ "$started" = 124 ] ||
    fail "the window ended at start (exit $started): $(tail -n 5 "$root/window.log")"
fi

if [ "$failures" -gt 0 ]; then
  echo "check-package: $failures problem(s) in $deb" >&2
  exit 1
fi
echo "check-package: $deb is complete"
