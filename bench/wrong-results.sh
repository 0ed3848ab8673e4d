#!/usr/bin/env bash
# How reliably a wrong result is named: each injected fault (tests/support/fault_interposer.cc)
# in RUNS runs, healthy runs in HEALTHY runs, on one host with RANKS ranks of the reduced-count
# programs; prints per fault how many runs benchreport hosts named it (host, rank, workload), and
# how many healthy runs flagged a wrong result. Usage: bench/wrong-results.sh BUILD [RUNS HEALTHY]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-20}
healthy=${3:-100}
ranks=${RANKS:-4}
fault_rank=${FAULT_RANK:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
run() {  # program fault -> hosts' output in $work/hosts.txt, its status in $status
  rm -rf "$work/run" && mkdir "$work/run"
  (cd "$work/run" && echo | mpirun --oversubscribe -np "$ranks" \
     -x LD_PRELOAD="$build/tests/libfault_interposer.so" -x KELVARY_FAULT="$2" \
     -x KELVARY_FAULT_RANK="$fault_rank" "$build/tests/$1" > /dev/null 2>&1)
  status=0
  "$build/report/benchreport" hosts "$work"/run/*.txt > "$work/hosts.txt" 2>&1 || status=$?
}
for case in procbench_small:powq:Float procbench_small:exp:Float procbench_small:sin:Float \
            procbench_small:log:Integer procbench_small:__modti3:Integer \
            membench_small:high_speeds:High; do
  IFS=: read -r program fault workload <<< "$case"
  named=0
  for ((i = 0; i < runs; ++i)); do
    run "$program" "$fault"
    if [ "$status" = 3 ] && grep -q "wrong result in $workload.*rank $fault_rank," "$work/hosts.txt"; then
      named=$((named + 1))
    fi
  done
  echo "$fault ($program): named in $named of $runs runs"
done
for program in procbench_small membench_small; do
  flagged=0
  for ((i = 0; i < healthy; ++i)); do
    run "$program" none
    if grep -q "wrong result in" "$work/hosts.txt"; then flagged=$((flagged + 1)); fi
  done
  echo "healthy ($program): a wrong result flagged in $flagged of $healthy runs"
done
