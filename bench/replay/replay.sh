#!/usr/bin/env bash
# The replay of bench/replay/change_replay.cc: history's change points against Conbench's,
# Bencher's and asv's change rules on the same series, synthetic and resampled from measured runs.
#
#   bench/replay/replay.sh BUILD [SERIES] [RUNS_DIR]
#
# BUILD: a tree configured with -DKELVARY_BENCHMARKS=ON and -DKELVARY_TESTS=ON (for the small
# programs). Without RUNS_DIR it first makes 40 runs each of membench_small and procbench_small
# with 2 ranks on the CPUs it may use (as root, Open MPI wants OMPI_ALLOW_RUN_AS_ROOT=1 and
# OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1); the figures it resamples are kept in
# bench/replay/measured_runs.tsv, four figures of them (bench/replay/pools.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
series=${2-1000}
runs=${3-}
cmake --build "$build" --target change_replay benchreport membench_small procbench_small >/dev/null
if [ -z "$runs" ]; then
  runs=$(mktemp -d)
  # On the CPUs that taskset gives this script, the ranks unbound among them.
  for i in $(seq -w 1 40); do
    for p in membench_small procbench_small; do
      mkdir -p "$runs/$p/$i"
      (cd "$runs/$p/$i" && mpirun --oversubscribe -np 2 --bind-to none "$build/tests/$p" \
        >/dev/null </dev/null)
    done
  done
  echo "the runs are in $runs" >&2
fi
"$build/report/benchreport" csv "$runs"/*/*/ | python3 "$here/pools.py" > "$here/measured_runs.tsv"
"$build/bench/change_replay" "$series" "$here/measured_runs.tsv"
