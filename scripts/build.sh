#!/usr/bin/env bash
# Configures and builds everything (Release), in build/ unless -B DIR comes first. One tree per MPI
# flavour: scripts/build.sh -B build-mpich -DKELVARY_MPI=mpich builds MPICH's beside Open MPI's.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=build
if [ "${1-}" = -B ]; then
  tree=$2
  shift 2
fi
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$tree" -j "$(nproc)"
