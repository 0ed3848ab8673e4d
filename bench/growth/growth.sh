#!/usr/bin/env bash
# How a run grows with the job, measured from outside with the programs unchanged: the reduced-
# count procbench at 16, 64 and 256 ranks, four a host, on the 64-host namespace cluster
# (tests/cluster/cluster.sh up scale; root), then 256 ranks again with Open MPI's eager limits
# lowered. Per point: the whole run's wall time, the launch up to the banner, rank 0's time in
# its receives and in its collections (receiving plus printing), and rank 0's peak memory
# (/usr/bin/time on rank 0 through an MPMD launch). Usage: bench/growth/growth.sh BUILD_DIR
# It measures Open MPI (its mpirun, remote-shell agent option and eager limits): BUILD_DIR must
# be an Open MPI tree.
set -euo pipefail
build=$(cd "${1:?usage: growth.sh BUILD_DIR}" && pwd)
if ! grep -qx 'KELVARY_MPI_FLAVOUR:INTERNAL=openmpi' "$build/CMakeCache.txt"; then
  echo "growth.sh: $build is not an Open MPI build tree (-DKELVARY_MPI=openmpi)" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
program=$build/tests/procbench_small
work=$(mktemp -d)
trap 'rm -rf "$work"; "$source_dir/tests/cluster/cluster.sh" down scale' EXIT
. "$source_dir/scripts/launcher-env.sh"
"$source_dir/tests/cluster/cluster.sh" up scale
g++ -O2 -shared -fPIC "$here/rank0_receive_timer.cc" -o "$work/timer.so" \
  $(mpicxx.openmpi --showme:compile) $(mpicxx.openmpi --showme:link)

point() {  # RANKS [extra mpirun arguments...]
  local ranks=$1 hosts=$(( $1 / 4 ))
  shift
  : >"$work/hostfile"
  for h in $(seq 1 "$hosts"); do echo "node$h slots=4" >>"$work/hostfile"; done
  rm -f "$work"/results_* "$work/peak"
  local start end banner
  start=$(date +%s.%N)
  ip netns exec kelscale-node1 unshare --uts sh -c \
    'hostname node1 && cd "$0" && KELVARY_CLUSTER_PREFIX=kelscale exec "$@"' "$work" \
    mpirun.openmpi --hostfile "$work/hostfile" --mca plm_rsh_agent "$source_dir/tests/cluster/host-agent.sh" \
      --oversubscribe "$@" -x LD_PRELOAD="$work/timer.so" \
      -n 1 /usr/bin/time -f %M -o "$work/peak" "$program" : -n $((ranks - 1)) "$program" \
    </dev/null 2>"$work/err" | while IFS= read -r line; do
      case "$line" in Thread\(s\):*) date +%s.%N >"$work/banner" ;; esac
    done
  end=$(date +%s.%N)
  banner=$(cat "$work/banner")
  local timer
  timer=$(grep '^rank0:' "$work/err")
  printf '%-6s %-40s %8.2f %8.2f %s; peak %s KiB\n' "$ranks" "${*:-default eager limits}" \
    "$(echo "$end - $start" | bc)" "$(echo "$banner - $start" | bc)" "$timer" "$(cat "$work/peak")"
}

echo "ranks  settings                                   wall s   banner s  rank 0"
for ranks in 16 64 256; do point "$ranks"; done
point 256 --mca btl_tcp_eager_limit 1024 --mca btl_vader_eager_limit 1024
echo "eager limits of this Open MPI:"
ompi_info --param btl all --level 9 | grep -E 'btl_(tcp|vader)_eager_limit|btl_(tcp|vader)_rndv_eager_limit' || true
