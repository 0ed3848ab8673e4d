#!/usr/bin/env bash
# kelvary-node-check's own figures, on the node check's Slurm cluster (tests/slurm/slurm-cluster.sh
# "slurmcpu", which must be up, with its reference and node configurations as the Slurm tests
# leave them):
#   - its duration: RUNS checks by hand on one idle node, median and 95th percentile;
#   - detection of a 25 % slowdown in TRIALS trials: each trial's check runs in a cpu cgroup
#     whose CFS quota is 75 % of the node's CPUs, so each rank keeps 75 % of its CPU;
#     Detected when the verdict is slow (exit status 3);
#   - false drains over HEALTHY checks of an idle node: each one slow in a row with the previous,
#     as the check's configuration would drain it (slow_checks = 2).
# The checks run with --dry-run and a configuration of their own, so that the cluster's nodes
# are never changed; the node's own health checks could not judge meanwhile (its configuration
# is put aside), so that they never run on its CPUs beside the measured ones.
#   bench/node-check.sh DIR [RUNS TRIALS HEALTHY]   (defaults 20 20 100)
# On a cluster the Slurm tests did not leave (for one node of every CPU:
# KELVARY_SLURMCPU_NODES=1 KELVARY_NODE_CHECK=build/node-check/kelvary-node-check
# tests/slurm/slurm-cluster.sh up DIR slurmcpu), it first makes node1's
# reference from 5 good runs of membench on the node, bound as the check binds, and a
# configuration of the build tree's programs.
set -euo pipefail
dir=$(cd "${1:?usage: bench/node-check.sh CLUSTER_DIR [RUNS TRIALS HEALTHY]}" && pwd)
runs=${2:-20} trials=${3:-20} healthy=${4:-100}
here=$(cd "$(dirname "$0")/.." && pwd)
cluster=$here/tests/slurm/slurm-cluster.sh
node=node1
check_config=$dir/node-check/bench.conf
[ -f "$dir/slurm.conf" ] || { echo "node-check.sh: $dir is not the node check's cluster" >&2; exit 2; }
if [ ! -f "$dir/node-check/$node.conf" ]; then
  launcher=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$here/build/CMakeCache.txt")
  mkdir -p "$dir/node-check/$node" "$dir/bench-good"
  # shellcheck disable=SC2016 # the node's shell expands them
  "$cluster" on "$dir" slurmcpu "$node" sh -c '
    n=$(sed -n "s/^Cpus_allowed_list:\t//p" /proc/self/status | tr , "\n" |
        awk -F- "{ for (c = \$1; c <= (\$2 == \"\" ? \$1 : \$2); c++) print c }" | wc -l)
    for i in 1 2 3 4 5; do
      mkdir -p "$0/$i" && cd "$0/$i" &&
      OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 "$1" -n "$n" \
        --cpu-list "$(seq -s, 0 $((n - 1)))" --bind-to cpu-list:ordered "$2" </dev/null >out 2>err ||
        exit 1
    done' "$dir/bench-good" "$launcher" "$here/build/memory-mpi/membench"
  "$here/build/report/benchreport" reference -o "$dir/reference.json" "$dir"/bench-good/*
  printf '%s\n' "results = $dir/node-check/$node" "membench = $here/build/memory-mpi/membench" \
    "launcher = $launcher" "benchreport = $here/build/report/benchreport" \
    "reference = $dir/reference.json" >"$dir/node-check/$node.conf"
fi
# The node's own configuration with a results directory of its own.
grep -v '^results\|^textfile' "$dir/node-check/$node.conf" >"$check_config"
echo "results = $dir/node-check/bench" >>"$check_config"
echo "node = $node" >>"$check_config"
mv "$dir/node-check/$node.conf" "$dir/node-check/$node.conf.off"
slowed=/sys/fs/cgroup/cpu/kelvary-bench-slowed
trap 'rmdir "$slowed" 2>/dev/null || true; mv "$dir/node-check/$node.conf.off" "$dir/node-check/$node.conf"' EXIT
# A check of the node's own that had already started ends first.
[ ! -e "$dir/node-check/$node/lock" ] || flock "$dir/node-check/$node/lock" true

one_check() {  # [CPU_CGROUP]: the check's exit status; its seconds to standard output
  local start end status=0 group=${1:-/sys/fs/cgroup/cpu}
  start=$(date +%s.%N)
  # Into the cgroup before the node's namespaces, whose /sys has no cgroups.
  # shellcheck disable=SC2016 # the shell expands it
  sh -c 'echo $$ >"$0/tasks" && exec "$@"' "$group" \
    "$cluster" on "$dir" slurmcpu "$node" env SLURM_CONF="$dir/slurm.conf" \
    "$here/build/node-check/kelvary-node-check" --dry-run --config "$check_config" \
    >/dev/null 2>>"$dir/node-check/bench.err" || status=$?
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
  return "$status"
}

percentiles() {  # seconds on standard input: median and 95th percentile (nearest rank)
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    p = int(0.95 * NR + 0.999); if (p < 1) p = 1
    printf "median %.2f s, 95th percentile %.2f s over %d checks\n", m, v[p], NR }'
}

# A node just up, or resumed, is not idle at once.
for _ in $(seq 1 60); do
  state=$("$cluster" on "$dir" slurmcpu "$node" env SLURM_CONF="$dir/slurm.conf" \
    scontrol show node "$node" | sed -n 's/^ *State=\([^ ]*\).*/\1/p')
  [ "$state" != IDLE ] || break
  sleep 1
done
[ "$state" = IDLE ] || { echo "node-check.sh: $node is $state, not IDLE" >&2; exit 1; }

echo "duration:"
for _ in $(seq 1 "$runs"); do one_check || true; done | percentiles

# The slowed node: the check runs in a cpu cgroup whose CFS quota is 75 % of the node's CPUs in
# every 100 ms, so that each rank runs 75 ms of each 100 ms. (A busy loop on each CPU would take
# more than its even share: the kernel's autogroups share a CPU between sessions, and the check's
# ranks share one session across all of the node's CPUs.)
node_cpus=$("$cluster" on "$dir" slurmcpu "$node" nproc)
mkdir -p "$slowed"
echo 100000 >"$slowed/cpu.cfs_period_us"
echo $((node_cpus * 75000)) >"$slowed/cpu.cfs_quota_us"

detected=0
for _ in $(seq 1 "$trials"); do
  status=0
  one_check "$slowed" >/dev/null || status=$?
  [ "$status" -ne 3 ] || detected=$((detected + 1))
done
echo "25 % slowdown: detected in $detected of $trials trials"

slow=0 drains=0 previous=0 unjudged=0
for _ in $(seq 1 "$healthy"); do
  status=0
  one_check >/dev/null || status=$?
  case "$status" in
    3) slow=$((slow + 1)); [ "$previous" -ne 3 ] || drains=$((drains + 1)) ;;
    5) unjudged=$((unjudged + 1)) ;;
  esac
  previous=$status
done
echo "healthy node: $slow of $healthy checks slow, $drains false drains (2 slow in a row)," \
  "$unjudged could not judge"
