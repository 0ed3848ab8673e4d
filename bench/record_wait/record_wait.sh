#!/usr/bin/env bash
# The run record's cost where it could show, measured from outside:
#  1. the CPU a worker uses while it waits for rank 0: in the record's gather (a test, then a
#     millisecond's sleep) against MPI_Finalize, which was its wait before, and against a plain
#     blocking MPI_Gather (record_wait_bench);
#  2. rank 0's single-phase figures of membench with more ranks than cores, the build before the
#     record against the build with it: the median of each figure over some runs.
# Usage: bench/record_wait/record_wait.sh BUILD_DIR BEFORE_MEMBENCH [RUNS [RANKS [MPIRUN_ARG...]]]
#   BUILD_DIR: a build with -DKELVARY_BENCHMARKS=ON; BEFORE_MEMBENCH: membench built without the
#   record; RANKS defaults to the CPUs plus one. Each membench rank needs about 800 MiB: on a
#   machine with many CPUs and less memory, keep the job on a few, e.g.
#   record_wait.sh build before/membench 5 6 --cpu-set 0-3 --bind-to core
usage="usage: record_wait.sh BUILD_DIR BEFORE_MEMBENCH [RUNS [RANKS [MPIRUN_ARG...]]]"
set -euo pipefail
build=$(cd "${1:?$usage}" && pwd)
before=${2:?$usage}
runs=${3:-5}
ranks=${4:-$(( $(nproc) + 1 ))}
shift $(( $# < 4 ? $# : 4 ))
placement=("$@")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/scripts/launcher-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== a worker's wait for rank 0, 4 ranks, rank 0 five seconds late"
for mode in finalize gather blocking; do
  mpirun -n 4 --oversubscribe "$build/bench/record_wait_bench" "$mode" 5 </dev/null | sort
done

# Rank 0's single-phase rates of one membench run: its first three "It was:" lines, in millions.
single_phase_rates() {
  (cd "$work" && rm -f results_* &&
    mpirun -n "$ranks" --oversubscribe "${placement[@]}" "$1" </dev/null 2>/dev/null) |
    sed -n 's/^It was: \([0-9.e+]*\) .*/\1/p' | head -3 | paste -sd' '
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== membench, $ranks ranks ${placement[*]:-on $(nproc) CPUs}, rank 0's single phases, $runs runs each"
# The two builds take turns, so that a change in the machine's load falls on both alike.
: >"$work/before"
: >"$work/after"
for _ in $(seq "$runs"); do
  single_phase_rates "$before" >>"$work/before"
  single_phase_rates "$build/memory-mpi/membench" >>"$work/after"
done
echo "build    Power (M/s)  Low (M/s)  High (M/s)   [each run]"
for build_name in before after; do
  rates=$work/$build_name
  printf '%-8s %-12s %-10s %-12s [%s]\n' "$build_name" \
    "$(cut -d' ' -f1 "$rates" | median)" "$(cut -d' ' -f2 "$rates" | median)" \
    "$(cut -d' ' -f3 "$rates" | median)" "$(paste -sd'|' "$rates")"
done
