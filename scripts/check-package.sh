#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them: lintian (any error or
# warning fails), their dependencies (the command line's, followed through the archive, hold
# no Qt and no PulseAudio) and file lists against what the source tree holds, the AppStream
# metainfo and the desktop entry; then unpacks them into a throwaway root and runs the
# programs from there: the command line's --version and a conversion, and the window's start.
# Usage: scripts/check-package.sh [build-dir]        (default build-deb, see package.sh)
#        scripts/check-package.sh CLI.deb GUI.deb   (checks packages built before)
set -euo pipefail
if [[ "${1:-}" == *.deb ]]; then
  debs=()
  for deb in "$@"; do debs+=("$(realpath "$deb")"); done
  cd "$(dirname "$0")/.."
else
  cd "$(dirname "$0")/.."
  mapfile -t debs < <(scripts/package.sh "${1:-build-deb}" | tail -n 2 | xargs realpath)
fi
cli_deb= gui_deb=
for deb in "${debs[@]}"; do
  case $(dpkg-deb -f "$deb" Package) in
    vellasto-cli) cli_deb=$deb ;;
    vellasto) gui_deb=$deb ;;
  esac
done

failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}
[ -n "$cli_deb" ] || { echo "check-package: no vellasto-cli package among: ${debs[*]}" >&2; exit 1; }
if [ -f app/gui/CMakeLists.txt ] && [ -z "$gui_deb" ]; then
  fail "no vellasto package (the window) among: ${debs[*]}"
fi

# (grep reads here-strings below: with pipefail, `printf | grep -q` fails when grep stops
# reading early and printf gets SIGPIPE.)

# ---- lintian: no error and no warning (overrides, each with its reason, ship in the
# packages under /usr/share/lintian/overrides/) ----
if ! report=$(lintian --fail-on error,warning --display-level '>=warning' \
                $cli_deb $gui_deb 2>&1); then
  fail "lintian: $report"
fi

# ---- control fields and dependencies ----
check_package() {
  local deb=$1 name=$2
  info=$(dpkg-deb -I "$deb")
  files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
  [ "$(field Package)" = "$name" ] || fail "package name is '$(field Package)', not $name"
  [ -n "$(field Maintainer)" ] || fail "$name: no Maintainer"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "$name: architecture '$(field Architecture)'"
  # Names only, without versions or alternatives' order.
  depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*//; s/^ *//; s/ *$//' | sed '/^$/d' | sort -u)
  # Every name must be a package Debian knows.
  while read -r dep; do
    [ "$dep" = vellasto-cli ] && continue
    apt-cache show "$dep" >/dev/null 2>&1 || dpkg-query -W "$dep" >/dev/null 2>&1 ||
      fail "$name: Depends names '$dep', which no package source knows"
  done <<<"$depends"
}
field() { printf '%s\n' "$info" | sed -n "s/^ $1: //p"; }
require_depend() {
  grep -qx -- "$1" <<<"$depends" || fail "$(field Package): Depends lacks $1 ($2)"
}
require_file() {
  grep -qx -- "$1" <<<"$files" || fail "$(field Package): missing $1 ($2)"
}
require_match() {
  grep -qE -- "$1" <<<"$files" || fail "$(field Package): nothing matches $1 ($2)"
}

check_package "$cli_deb" vellasto-cli
# The FFmpeg libraries are loaded at run time by the major versions of the headers built
# against; the package must pull in exactly those.
for module in libavcodec libavformat libavutil libswscale libswresample; do
  major=$(pkg-config --modversion "$module" | cut -d. -f1)
  require_depend "$module$major" "loaded at run time"
done
require_depend libopencore-amrnb0 "AMR-NB encoder of 3GP output"
require_depend libc6 "found by dpkg-shlibdeps"
require_depend libstdc++6 "found by dpkg-shlibdeps"
grep -q bash-completion <<<"$(field Suggests)" || fail "vellasto-cli: no Suggests: bash-completion"
# A server installs the command line without a desktop: nothing of Qt or PulseAudio in what
# its dependencies pull in, followed through the archive.
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
            --no-breaks --no-replaces --no-enhances $depends 2>/dev/null |
            grep -E '^[a-z0-9]' | sort -u)
desktop=$(printf '%s\n' "$closure" | grep -E '^(libqt|qt6|libpulse|pulseaudio)' || true)
[ -z "$desktop" ] || fail "vellasto-cli pulls in desktop libraries: $(echo $desktop)"
require_file /usr/bin/vellasto-cli "the command line"
require_file /usr/bin/vellasto-worker "the worker that reads and converts each file"
require_file /usr/share/man/man1/vellasto-cli.1.gz "its manual page, gzipped"
require_file /usr/share/bash-completion/completions/vellasto-cli "bash completion"
require_file /usr/share/doc/vellasto-cli/copyright "machine-readable copyright"
require_file /usr/share/doc/vellasto-cli/changelog.gz "changelog"
cli_files=$files

if [ -n "$gui_deb" ]; then
  check_package "$gui_deb" vellasto
  require_depend vellasto-cli "the command line of the same version"
  require_depend libqt6widgets6 "the window"
  require_depend qt6-qpa-plugins "the window's platform plugin"
  require_depend libpulse0 "the preview's sound (libpulse-simple.so.0)"
  require_file /usr/bin/vellasto "the window"
  require_file /usr/share/man/man1/vellasto.1.gz "its manual page, gzipped"
  require_file /usr/share/metainfo/com.quorva.vellasto.metainfo.xml "AppStream metainfo"
  require_file /usr/share/doc/vellasto/copyright "machine-readable copyright"
  require_file /usr/share/doc/vellasto/changelog.gz "changelog"
  while read -r entry; do
    [ -n "$entry" ] || continue
    require_match "^/usr/share/applications/.*$(basename "$entry")\$" "desktop entry $entry"
  done < <(find app -type f -name '*.desktop*' 2>/dev/null | sed 's/\.in$//')
  require_match '^/usr/share/(icons/.*|pixmaps/)[^/]+\.(png|svg|xpm)$' "the window's icon"
  if find app -type f -name '*.html' 2>/dev/null | grep -q .; then
    require_match '^/usr/share/.*\.html$' "the help page"
  fi
fi
# Every manual page of the tree is in one of the packages.
files=$(printf '%s\n%s\n' "$cli_files" "$(dpkg-deb -c ${gui_deb:-$cli_deb} | awk '{print $NF}' | sed 's|^\./|/|')")
while read -r page; do
  [ -n "$page" ] || continue
  name=$(basename "$page" .in)
  section=${name##*.}
  require_match "^/usr/share/man/man$section/$name\.gz\$" "man page $page"
done < <(find cli app worker -type f \( -name '*.[1-8]' -o -name '*.[1-8].in' \) 2>/dev/null)
# Nothing outside /usr, no test or fuzz programs, no bundled FFmpeg.
outside=$(printf '%s\n' "$files" | grep -vE '^/(usr(/.*)?)?$' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
stray=$(printf '%s\n' "$files" | grep -E '_tests$|_fuzzer$|/lib(av|sw)[a-z]*\.so' || true)
[ -z "$stray" ] || fail "should not be packaged: $stray"
# Both packages install together.
if ! simulated=$(apt-get install -s "${debs[@]}" 2>&1); then
  fail "apt cannot install the packages: $(printf '%s\n' "$simulated" | grep -E '^E:|Depends' | head -5)"
fi

# ---- the window's entries for menus and software centres ----
if [ -f app/gui/desktop/vellasto.metainfo.xml ]; then
  appstream-util validate-relax --nonet app/gui/desktop/vellasto.metainfo.xml >/dev/null ||
    fail "AppStream: $(appstream-util validate-relax --nonet app/gui/desktop/vellasto.metainfo.xml 2>&1 | tail -n 5)"
fi
for entry in $(find app -type f -name '*.desktop' 2>/dev/null); do
  desktop-file-validate "$entry" || fail "desktop entry $entry is not valid"
done

# ---- unpacked into a throwaway root ----
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
# The program's settings and scripts go to the throwaway root, not to the user's folders.
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
cli=$root/usr/bin/vellasto-cli
if grep -qE 'RPATH|RUNPATH' <<<"$(readelf -d "$cli")"; then
  fail "vellasto-cli carries a library search path: $(readelf -d "$cli" | grep -E 'RPATH|RUNPATH')"
fi
version=$("$cli" --version 2>&1) || fail "vellasto-cli --version failed: $version"
expected=$(sed -n 's/^project(Vellasto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -q "vellasto-cli $expected" <<<"$version" ||
  fail "--version says '$version', not vellasto-cli $expected"
# Installed, the program has no Common/ folder beside it: every library comes from the system.
for module in libavutil libavcodec libavformat libswscale libswresample; do
  grep -qE "^$module .*\(system\)\$" <<<"$version" ||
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
  echo "check-package: $failures problem(s) in ${debs[*]}" >&2
  exit 1
fi
echo "check-package: ${debs[*]} complete"
