#!/usr/bin/env bash
# The reduced-count procbench and membench at 1024 ranks on 128 hosts and 2048 ranks on 256 hosts,
# eight a host, on the namespace cluster "wide" (tests/cluster/cluster.sh up wide: 256 hosts on a
# /23; root). Every line of each run's report is checked with each worker's host, by the scale
# tests' own checks (bench/run_check). Per run: the wall time, the launch up to the banner, rank
# 0's time in its receives and in its collections (receiving plus printing; bench/growth's
# preloaded PMPI timer), rank 0's peak memory (/usr/bin/time on rank 0 through an MPMD launch),
# the job's peak memory (the ranks' and daemons' resident memory summed, and the machine's drop
# in MemAvailable, which counts whatever else runs here) and rank 0's peak of open files.
#   bench/scale-2048.sh BUILD_DIR [RANKS...]      (default: 1024 2048)
# BUILD_DIR: an Open MPI tree configured with -DKELVARY_TESTS=ON -DKELVARY_BENCHMARKS=ON.
# KELVARY_SCALE_PROGRAMS picks the programs (default "procbench membench");
# KELVARY_SCALE_TIME_LIMIT (seconds, default 900) bounds each run; KELVARY_SCALE_MPIRUN_ARGS adds
# mpirun options (for example "--mca btl_tcp_eager_limit 1024"). A run is stopped, and says so,
# when the machine's MemAvailable falls under 6 GiB (KELVARY_SCALE_MEMORY_FLOOR_GIB) or when its
# time limit passes.
set -euo pipefail
build=$(cd "${1:?usage: scale-2048.sh BUILD_DIR [RANKS...]}" && pwd)
shift
points=("$@")
[ ${#points[@]} -gt 0 ] || points=(1024 2048)
per_host=8
limit=${KELVARY_SCALE_TIME_LIMIT:-900}
floor_gib=${KELVARY_SCALE_MEMORY_FLOOR_GIB:-6}
floor_kib=$((floor_gib * 1024 * 1024))
read -ra extra <<<"${KELVARY_SCALE_MPIRUN_ARGS:-}"
if ! grep -qx 'KELVARY_MPI_FLAVOUR:INTERNAL=openmpi' "$build/CMakeCache.txt"; then
  echo "scale-2048.sh: $build is not an Open MPI build tree (-DKELVARY_MPI=openmpi)" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "scale-2048.sh: namespace hosts need root" >&2; exit 2; }
for r in "${points[@]}"; do
  if [ $((r % per_host)) -ne 0 ] || [ $((r / per_host)) -gt 256 ] || [ "$r" -lt $((2 * per_host)) ]; then
    echo "scale-2048.sh: $r ranks do not fill whole hosts of $per_host (at most 256 hosts)" >&2
    exit 2
  fi
done
if ip netns list | grep -q '^kel'; then
  echo "scale-2048.sh: another run's namespace hosts are up:" >&2
  ip netns list | grep '^kel' | head -5 >&2
  exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
cmake --build "$build" --target procbench_small membench_small run_check -j 4 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"; "$source_dir/tests/cluster/cluster.sh" down wide' EXIT
. "$source_dir/scripts/launcher-env.sh"
g++ -O2 -shared -fPIC "$here/growth/rank0_receive_timer.cc" -o "$work/timer.so" \
  $(mpicxx.openmpi --showme:compile) $(mpicxx.openmpi --showme:link)
# Every rank raises its soft limit itself; mpirun needs about three open files per local rank
# and one per host's daemon, before any rank starts.
ulimit -n "$(ulimit -Hn)"

# A field of /proc/meminfo in KiB, read without a process of its own: the watch must keep up while
# thousands of ranks hold every core.
meminfo() {
  local key value rest
  while read -r key value rest; do
    if [ "$key" = "$1:" ]; then echo "$value"; return 0; fi
  done </proc/meminfo
}
# The watch and its kill run before the ranks; the job itself goes back to the usual priority.
renice -n -10 -p $$ >/dev/null
echo "machine: $(nproc) cores, $(($(meminfo MemTotal) / 1024)) MiB memory," \
  "$(($(meminfo MemAvailable) / 1024)) MiB available; open files $(ulimit -Sn):$(ulimit -Hn)"
echo "other work may share this machine: load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "time limit: $limit s a run; a run is stopped when MemAvailable falls under $floor_gib GiB"
echo "mpirun options added: ${extra[*]:-none}"
start_hosts=$(date +%s.%N)
"$source_dir/tests/cluster/cluster.sh" up wide
echo "256 hosts up in $(echo "$(date +%s.%N) - $start_hosts" | bc) s"

# The pid of rank 0: the child of the /usr/bin/time that node1 runs.
rank0_pid() {
  local p
  for p in $(ip netns pids kelwide-node1 2>/dev/null || true); do
    if [ "$(cat "/proc/$p/comm" 2>/dev/null)" = time ]; then
      { cat "/proc/$p/task/$p/children" 2>/dev/null || true; } | awk '{ print $1 }'
      return 0
    fi
  done
}

# The resident memory of the job's ranks and host daemons, in KiB.
job_rss() {
  { ps -C "$1,orted" -o rss=,args= || true; } |
    awk -v p="$2" '$2 == p || $2 ~ /orted$/ { s += $1 } END { print s + 0 }'
}

# Every process in the cluster's hosts (the job's ranks, daemons and mpirun), killed by pid at
# once: memory can run out within seconds of the floor, faster than mpirun ends a large job.
kill_job() {
  { stat -L -c 'net:[%i]' /run/netns/kelwide-*
    echo --
    find /proc/[0-9]*/ns/net -maxdepth 0 -printf '%l %p\n' 2>/dev/null || true
  } | awk '$1 == "--" { processes = 1; next }
           !processes { ours[$1] = 1; next }
           $1 in ours { split($2, path, "/"); print path[3] }' | xargs -r kill -KILL 2>/dev/null || true
}

point() {  # PROGRAM_NAME RANKS
  local name=$1 ranks=$2 hosts=$(( $2 / per_host )) program=$build/tests/${1}_small
  local run=$work/$name-$ranks
  # The session directories of mpirun and its daemons under the run's own, so that a job killed at
  # the floor leaves nothing in /tmp.
  mkdir -p "$run/results" "$run/tmp"
  for h in $(seq 1 "$hosts"); do echo "node$h slots=$per_host"; done >"$run/hostfile"
  local base start now banner="" stopped="" rank0="" fds=0 f rss=0 r min_avail avail
  base=$(meminfo MemAvailable)
  min_avail=$base
  start=$(date +%s.%N)
  nice -n 10 ip netns exec kelwide-node1 unshare --uts sh -c \
    'hostname node1 && cd "$0" && KELVARY_CLUSTER_PREFIX=kelwide exec "$@"' "$run/results" \
    mpirun.openmpi --hostfile "$run/hostfile" --mca plm_rsh_agent "$source_dir/tests/cluster/host-agent.sh" \
      --mca orte_tmpdir_base "$run/tmp" \
      "${extra[@]}" -x LD_PRELOAD="$work/timer.so" \
      -n 1 /usr/bin/time -f %M -o "$run/peak" "$program" : -n $((ranks - 1)) "$program" \
    </dev/null >"$run/out" 2>"$run/err" &
  local job=$!
  # The banner's time as it reaches the file (tail follows it through inotify).
  { set +o pipefail  # tail ends by SIGPIPE after the match
    tail --pid="$job" -n +1 -f "$run/out" | grep -q -m 1 '^Thread(s):' && date +%s.%N >"$run/banner"; } &
  local watcher=$!
  local tick=0
  while kill -0 "$job" 2>/dev/null; do
    # Memory every 0.1 s; the job's processes and rank 0's files every second.
    avail=$(meminfo MemAvailable)
    [ "$avail" -ge "$min_avail" ] || min_avail=$avail
    now=$EPOCHREALTIME
    if [ -z "$stopped" ] && [ "$avail" -lt "$floor_kib" ]; then
      kill_job
      stopped="stopped: MemAvailable $((avail / 1024)) MiB, under $floor_gib GiB, at $(echo "$now - $start" | bc) s"
    elif [ -z "$stopped" ] && [ $((${now%.*} - ${start%.*})) -gt "$limit" ]; then
      stopped="stopped: the time limit of $limit s passed"
      kill_job
    fi
    if [ $((tick % 10)) -eq 0 ] && [ -z "$stopped" ]; then
      r=$(job_rss "$(basename "$program")" "$program")
      [ "$r" -le "$rss" ] || rss=$r
      [ -n "$rank0" ] || rank0=$(rank0_pid)
      if [ -n "$rank0" ]; then
        f=$({ ls "/proc/$rank0/fd" 2>/dev/null || true; } | wc -l)
        [ "$f" -le "$fds" ] || fds=$f
      fi
    fi
    tick=$((tick + 1))
    sleep 0.1
  done
  local status=0
  wait "$job" || status=$?
  local end
  end=$(date +%s.%N)
  wait "$watcher" 2>/dev/null || true
  [ ! -s "$run/banner" ] || banner=$(cat "$run/banner")
  local result timer
  if [ -n "$stopped" ]; then
    result=$stopped
  else
    grep -v '^rank0: ' "$run/err" >"$run/err.program" || true
    if "$build/bench/run_check" "$name" "$ranks" "$per_host" "$status" "$run/results" "$run/out" \
      "$run/err.program" >"$run/check" 2>&1; then
      result="exact, every line checked"
    else
      local kept
      kept=$(mktemp -d "${TMPDIR:-/tmp}/scale-2048-$name-$ranks.XXXX")
      cp -r "$run"/. "$kept"
      result="FAILED the checks (exit status $status): see $kept/check"
    fi
  fi
  timer=$(grep '^rank0:' "$run/err" || echo "rank0: no timer line")
  printf '%-9s %5s %4s %8.1f %8.1f  %s; rank 0 peak %s MiB; job %s MiB resident (MemAvailable -%s MiB); rank 0 open files %s; %s\n' \
    "$name" "$ranks" "$hosts" "$(echo "$end - $start" | bc)" \
    "$(if [ -n "$banner" ]; then echo "$banner - $start" | bc; else echo -1; fi)" "$timer" \
    "$(if [ -s "$run/peak" ]; then echo $(($(tail -n 1 "$run/peak") / 1024)); else echo -; fi)" \
    "$((rss / 1024))" "$(((base - min_avail) / 1024))" "$fds" "$result"
  rm -rf "$run/results"
}

echo "program   ranks hosts  wall s  banner s  rank 0 (receiving; collecting = receiving + printing)"
for ranks in "${points[@]}"; do
  for program in ${KELVARY_SCALE_PROGRAMS:-procbench membench}; do point "$program" "$ranks"; done
done
