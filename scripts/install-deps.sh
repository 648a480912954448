#!/usr/bin/env bash
# Installs, from Debian's packages, everything needed to build, run and test Vellasto.
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libopencore-amrnb-dev
  qt6-base-dev
  libpulse-dev
  libseccomp-dev
  xvfb xauth fonts-dejavu-core
  clang libclang-rt-14-dev clang-format ccache
  dpkg-dev fakeroot lintian appstream-util desktop-file-utils
  libgtest-dev googletest
  ffmpeg
  time
  jq
  tmux
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
