#!/usr/bin/env bash
# Installs what is missing, builds, and runs procbench with one rank per core.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh
scripts/build.sh -DKELVARY_TESTS=OFF
. scripts/launcher-env.sh
exec mpirun --map-by core build/processors-mpi/procbench
