#!/usr/bin/env bash
# Runs the tests labelled `cluster`: a single-node Slurm cluster started in a temporary folder
# runs scripts/slurm/vellasto-array.sh (see tests/cluster/slurm_array_test.sh). Installs
# Debian's Slurm and munge first (jq comes with scripts/install-deps.sh); the test starts and
# stops daemons of its own, so the packages' services are not used.
# Usage: scripts/test-cluster.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh

packages=(slurm-wlm munge)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja -DVELLASTO_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target vellasto-cli
# Installed above, so a missing piece is a failure here, not a skip.
VELLASTO_CLUSTER_REQUIRED=1 ctest --test-dir "$build" -L cluster --output-on-failure --no-tests=error
