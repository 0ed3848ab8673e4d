#!/usr/bin/env bash
# Usage: ./run-procbench.sh [launcher options]
# Installs what building and running procbench needs and the machine lacks (no test package:
# scripts/install-dependencies.sh run), builds procbench and runs it with one rank per core. The
# launcher is the build tree's own MPI's (MPIEXEC_EXECUTABLE in its CMakeCache.txt): Open MPI's
# mpirun or MPICH's hydra. Every argument goes to it (./run-procbench.sh -n 4, or --hostfile
# hosts); "--map-by core" (hydra: "-bind-to core") comes first unless they place the ranks
# themselves. PROCBENCH=PATH runs that program instead, as it is (an installed procbench): nothing
# is installed or built then. KELVARY_BUILD_DIR=DIR uses that build tree instead of build;
# MPIEXEC=PATH starts that launcher. The result files go to the directory it was started from;
# the installation's and the build's output goes to standard error, ahead of the run's.
set -euo pipefail
if [ -n "${PROCBENCH:-}" ] && [[ $PROCBENCH == */* && $PROCBENCH != /* ]]; then
  PROCBENCH=$PWD/$PROCBENCH
fi
# The ranks start in the caller's directory, so the program writes its files there.
source_dir=$(cd "$(dirname "$0")" && pwd)
build=${KELVARY_BUILD_DIR:-$source_dir/build}
if [[ $build != /* ]]; then build=$PWD/$build; fi
case "${1:-}" in
  -h|--help)
    echo "Usage: ./run-procbench.sh [launcher options]"
    echo "Builds procbench and runs it under its MPI's launcher (mpirun, or MPICH's hydra) with one"
    echo "rank per core; the arguments go to the launcher, for example: ./run-procbench.sh -n 4"
    echo "or ./run-procbench.sh --hostfile hosts"
    echo "A mapping, binding, cpu list or cpu set of your own replaces the default --map-by core"
    echo "(hydra: -bind-to core):"
    echo "  ./run-procbench.sh -n 4 --cpu-list 0,1,2,3 --bind-to cpu-list:ordered"
    echo "  ./run-procbench.sh -n 4 -bind-to user:0,1,2,3        (hydra)"
    echo "PROCBENCH=PATH runs that program instead, without installing or building anything."
    echo "KELVARY_BUILD_DIR=DIR builds in and takes the launcher of that tree (default: build);"
    echo "MPIEXEC=PATH starts that launcher."
    exit 0 ;;
esac

# True when the arguments, or Open MPI's parameters in the environment, place the ranks already:
# mpirun stops at a second mapping policy ("Conflicting directives for mapping policy"). hydra's
# -bind-to and -map-by are among the options; its HYDRA_BINDING and HYDRA_MAPPING, which its
# arguments would override, among the variables.
places_ranks() {
  local options='map-by|bind-to|bind-to-core|bind-to-socket|bycore|bynode|byslot|N|ppr|pernode'
  options+='|npernode|npersocket|rankfile|rf|cpu-set|cpu-list|cpus-per-proc|cpus-per-rank'
  local parameters='rmaps_base_mapping_policy|rmaps_rank_file_path|hwloc_base_binding_policy'
  parameters+='|hwloc_base_cpu_list|hwloc_base_cpu_set|hwloc_base_slot_list'
  local previous='' argument
  for argument in "$@"; do
    [[ $argument =~ ^--?($options)$ ]] && return 0
    [[ $previous =~ ^--?g?mca$ && $argument =~ ^($parameters)$ ]] && return 0
    previous=$argument
  done
  for argument in $(compgen -e); do
    [[ $argument =~ ^OMPI_MCA_($parameters)$ ]] && return 0
    [[ $argument =~ ^HYDRA_(BINDING|MAPPING)$ ]] && return 0
  done
  return 1
}

if [ -z "${PROCBENCH:-}" ]; then
  # Standard output is the run's alone.
  "$source_dir/scripts/install-dependencies.sh" run >&2
  # A new build tree holds the programs only, so that configuring needs no test package; an
  # existing one keeps its settings (tests, benchmarks).
  programs_only=()
  [ -f "$build/CMakeCache.txt" ] || programs_only=(-DKELVARY_TESTS=OFF)
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release "${programs_only[@]}" > /dev/null
  cmake --build "$build" -j "$(nproc)" --target procbench >&2
fi

# The build tree's own launcher: the other MPI's would start every rank as a job of its own.
launcher=${MPIEXEC:-}
if [ -z "$launcher" ] && [ -f "$build/CMakeCache.txt" ]; then
  launcher=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
fi
launcher=${launcher:-mpirun}
mapping=(--map-by core)
version=$("$launcher" --version 2>&1 < /dev/null || true)
if [[ $version == HYDRA* ]]; then mapping=(-bind-to core); fi
if places_ranks "$@"; then mapping=(); fi
. "$source_dir/scripts/launcher-env.sh"
# Not for a launcher asked only about itself, which runs nothing.
if ! [[ " $* " =~ \ (--?version|-V|--?help|-h)\  ]]; then
  echo "run-procbench.sh: the result file and its run record (.txt, .json) go to $PWD," \
    "the directory this was started from (on rank 0's host)" >&2
fi
exec "$launcher" "${mapping[@]}" "$@" "${PROCBENCH:-$build/processors-mpi/procbench}"
