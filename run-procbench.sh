#!/usr/bin/env bash
# Usage: ./run-procbench.sh [mpirun options]
# Installs what is missing, builds procbench and runs it with one rank per core; every argument
# goes to mpirun (for example ./run-procbench.sh -n 4, or --hostfile hosts --bind-to core).
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  -h|--help)
    echo "Usage: ./run-procbench.sh [mpirun options]"
    echo "Builds procbench and runs it under mpirun with one rank per core; the arguments go to"
    echo "mpirun, for example: ./run-procbench.sh -n 4   or   ./run-procbench.sh --hostfile hosts"
    exit 0 ;;
esac
scripts/install-dependencies.sh
# Only what the run needs; the build tree keeps its other settings (tests, benchmarks).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$(nproc)" --target procbench
. scripts/launcher-env.sh
exec mpirun --map-by core "$@" build/processors-mpi/procbench
