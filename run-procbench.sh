#!/usr/bin/env bash
# Usage: ./run-procbench.sh [--runs N --into DIR] [launcher options]
# Installs what building and running procbench needs and the machine lacks (no test package:
# scripts/install-dependencies.sh run), builds procbench and runs it with one rank per core. The
# launcher is the build tree's own MPI's (MPIEXEC_EXECUTABLE in its CMakeCache.txt): Open MPI's
# mpirun or MPICH's hydra. Every argument goes to it (./run-procbench.sh -n 4, or --hostfile
# hosts); "--map-by core" (hydra: "-bind-to core") comes first unless they place the ranks
# themselves. PROCBENCH=PATH runs that program instead, as it is (an installed procbench): nothing
# is installed or built then. KELVARY_BUILD_DIR=DIR uses that build tree instead of build;
# MPIEXEC=PATH starts that launcher. The result files go to the directory it was started from;
# the installation's and the build's output goes to standard error, ahead of the run's.
# --runs N --into DIR is a sweep: N runs one after the other, each in a subdirectory of DIR named
# as `benchreport csv` names the run, its result file, record and console copy together; it stops
# at the first run that fails or leaves no file and record, and ends with `benchreport summary`
# of them all (BENCHREPORT=PATH, else the build's, else benchreport on PATH).
set -euo pipefail
runs='' into=''
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=${2:?--runs needs a count}; shift 2 ;;
    --into) into=${2:?--into needs a directory}; shift 2 ;;
    *) break ;;
  esac
done
if [ -n "$runs$into" ]; then
  [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run-procbench.sh: --runs takes a count, not \"$runs\"" >&2; exit 2; }
  [ -n "$into" ] || { echo "run-procbench.sh: --runs needs --into DIR" >&2; exit 2; }
fi
if [ -n "${PROCBENCH:-}" ] && [[ $PROCBENCH == */* && $PROCBENCH != /* ]]; then
  PROCBENCH=$PWD/$PROCBENCH
fi
# The ranks start in the caller's directory, so the program writes its files there.
source_dir=$(cd "$(dirname "$0")" && pwd)
build=${KELVARY_BUILD_DIR:-$source_dir/build}
if [[ $build != /* ]]; then build=$PWD/$build; fi
case "${1:-}" in
  -h|--help)
    echo "Usage: ./run-procbench.sh [--runs N --into DIR] [launcher options]"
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
    echo "--runs N --into DIR runs it N times, each run's files in a subdirectory of DIR, and"
    echo "summarises them: ./run-procbench.sh --runs 6 --into before -n 4"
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
# srun places and binds tasks as the allocation and its own options say.
if [[ $(basename "$launcher") == srun ]]; then mapping=(); fi
if places_ranks "$@"; then mapping=(); fi
. "$source_dir/scripts/launcher-env.sh"
# Not for a launcher asked only about itself, which runs nothing.
if [ -z "$runs" ] && ! [[ " $* " =~ \ (--?version|-V|--?help|-h)\  ]]; then
  echo "run-procbench.sh: the result file and its run record (.txt, .json) go to $PWD," \
    "the directory this was started from (on rank 0's host)" >&2
fi
program=${PROCBENCH:-$build/processors-mpi/procbench}
[ -n "$runs" ] || exec "$launcher" "${mapping[@]}" "$@" "$program"

# The sweep. srun hands standard input to the tasks unless told not to.
input=()
if [[ $(basename "$launcher") == srun ]] && ! [[ " $* " =~ \ (--input|-i) ]]; then
  input=(--input=none)
fi
benchreport=${BENCHREPORT:-}
if [ -z "$benchreport" ]; then
  benchreport=$build/report/benchreport
  [ -x "$benchreport" ] || benchreport=benchreport
fi
mkdir -p -- "$into"
into=$(cd -- "$into" && pwd)
sweep_fail() { echo "run-procbench.sh: run $1 of $runs: $2; its output is in $3" >&2; exit 1; }
names=()
for ((run = 1; run <= runs; run++)); do
  # Named once the run has told its start and host.
  directory=$into/.run-$run-$$
  mkdir -- "$directory"
  status=0
  (cd "$directory" &&
    "$launcher" "${mapping[@]}" "${input[@]}" "$@" "$program" < /dev/null > console.txt \
      2> errors.txt) || status=$?
  [ "$status" -eq 0 ] || sweep_fail "$run" "the launcher's exit status is $status" "$directory"
  shopt -s nullglob
  files=("$directory"/results_*.txt)
  shopt -u nullglob
  [ ${#files[@]} -eq 1 ] || sweep_fail "$run" "${#files[@]} result files, not one" "$directory"
  [ -s "${files[0]%.txt}.json" ] || sweep_fail "$run" "no run record beside its result file" "$directory"
  # The csv's run column, last on every row: a name that needs no quoting.
  name=$("$benchreport" csv "${files[0]}" | tail -n 1) ||
    sweep_fail "$run" "benchreport cannot read its result file" "$directory"
  name=${name##*,}
  [[ $name =~ ^[A-Za-z0-9._-]+_[0-9]+$ ]] ||
    sweep_fail "$run" "benchreport names it \"$name\"" "$directory"
  # Two runs of one second on one host: the next run number, as the programs number a second
  # file of one second in one directory.
  number=${name##*_}
  while [ -e "$into/$name" ]; do number=$((number + 1)); name=${name%_*}_$number; done
  mv -- "$directory" "$into/$name"
  names+=("$into/$name")
  echo "run $run of $runs: $name, exit status 0, result file, record and console copy"
done
"$benchreport" summary "${names[@]}"
