#!/usr/bin/env bash
# Installs, from Debian's or Ubuntu's packages, whatever the build and the tests need and the machine
# lacks, and any further packages named as arguments.
set -euo pipefail
packages=(openmpi-bin libopenmpi-dev g++ cmake make libgtest-dev libbenchmark-dev util-linux iproute2
          libcli11-dev nlohmann-json3-dev libxml2-utils dpkg-dev slurm-wlm munge
          "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
