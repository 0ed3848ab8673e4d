#!/usr/bin/env bash
# A real Slurm cluster on this machine, from Debian's slurm-wlm and munge, for the Slurm tests:
#   slurm-cluster.sh up DIR [NAME]    makes it, with every file of its own under DIR
#   slurm-cluster.sh down DIR [NAME]  cancels its jobs, ends the processes it started (by pid) and
#                                     removes its hosts
#   slurm-cluster.sh on DIR NAME HOST COMMAND...  COMMAND on HOST, in its namespaces and cpuset
# NAME is the cluster of tests/cluster/cluster.sh: "slurm" (node1..3, the default), "slurm64"
# (node1..64, for the scale tests) or "slurmcpu", the node check's: each slurmd in a cpuset cgroup
# of its own, with disjoint CPUs of this script's affinity (3 nodes with 6 CPUs or more, 2 with
# 4-5, or KELVARY_SLURMCPU_NODES of them; with fewer than 4, DIR/skip says why and no cluster is
# made), declared as the node's CPUs=, and
# DIR/health-check (kelvary-node-check, KELVARY_NODE_CHECK, with DIR/node-check/<node>.conf) as
# its HealthCheckProgram every KELVARY_HEALTH_CHECK_INTERVAL seconds (default 10), and as its
# Epilog while DIR/epilog-on exists (with DIR/node-check/<node>.epilog instead, if there is one). "head" runs slurmctld, each node a slurmd, every host in
# network and UTS namespaces of its own. The cluster has its own munge key and munged on a
# socket of its own (a munged the package started may hold the system's key), and per host its
# own spool, pid, log and TmpFS directories (Slurm expands %n): the hosts share this file system,
# and the PMIx plugin puts each step's directory under TmpFS at the same path on every node.
set -euo pipefail

action=${1:-}
dir=${2:?usage: slurm-cluster.sh up|down DIR [slurm|slurm64|slurmcpu]}
dir=${dir%/}
name=${3:-slurm}
here=$(cd "$(dirname "$0")" && pwd)
case "$name" in
  slurm) prefix=kelslurm count=3 ;;
  slurm64) prefix=kelslurmx count=64 ;;
  slurmcpu) prefix=kelslurmc count=3 ;;
  *) echo "slurm-cluster.sh: unknown cluster \"$name\" (slurm, slurm64 or slurmcpu)" >&2; exit 2 ;;
esac
nodes=()
for i in $(seq 1 "$count"); do nodes+=("node$i"); done

# slurmcpu: this process's CPUs, one a line, shared out in equal disjoint slices.
cpuset_root=/sys/fs/cgroup/cpuset
own_cpus() {
  sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr , '\n' |
    awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }'
}
cpuset_of() { echo "$cpuset_root/kelvary-$prefix-$1"; }

in_host() {  # HOST COMMAND...: COMMAND in HOST's namespaces, with HOST as its host name
  local host=$1
  shift
  if [ "$name" = slurmcpu ] && [ -d "$(cpuset_of "$host")" ]; then
    # In the host's cpuset first, so that everything it starts stays on the host's CPUs.
    sh -c 'echo $$ >"$1/tasks" && shift && exec "$@"' in-cpuset "$(cpuset_of "$host")" \
      "$here/../cluster/in-host.sh" "$prefix-$host" "$host" "$@"
  else
    "$here/../cluster/in-host.sh" "$prefix-$host" "$host" "$@"
  fi
}

on_head() {  # COMMAND...: a Slurm command on the head host, against this cluster
  in_host head env SLURM_CONF="$dir/slurm.conf" "$@"
}

# A process's start time in clock ticks, nothing for a zombie or a process gone: with its pid it
# names that one process and never a later one that reuses the pid.
started() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -ra fields <<<"${stat##*) }"  # from the state on: field 3 of proc(5) is fields[0]
  [ "${fields[0]}" = Z ] || echo "${fields[19]}"
}

# The pid in a daemon's pid file, if that process is still the one this cluster started: its
# command line names a file under DIR.
daemon_pid() {
  local pid command_line
  pid=$(cat "$1" 2>/dev/null) || return 0
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  command_line=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || return 0
  [[ $command_line != *"$dir/"* ]] || echo "$pid"
}

# SIGNAL PID:START...: the signal to each process recorded that is still that process.
signal_recorded() {
  local signal=$1 p
  shift
  for p in "$@"; do
    [ "$(started "${p%:*}")" != "${p#*:}" ] || kill "-$signal" "${p%:*}" 2>/dev/null || true
  done
}

# PID:START...: true while any of them is still running.
any_left() {
  local p
  for p in "$@"; do [ "$(started "${p%:*}")" != "${p#*:}" ] || return 0; done
  return 1
}

# PID:START...: SIGTERM, up to 10 seconds to end, then SIGKILL to those left.
end_processes() {
  signal_recorded TERM "$@"
  for _ in $(seq 1 50); do
    any_left "$@" || return 0
    sleep 0.2
  done
  signal_recorded KILL "$@"
}

# The pids on standard input, each once and with its start time, for end_processes.
records() {
  local pid start
  sort -un | while read -r pid; do
    start=$(started "$pid")
    [ -z "$start" ] || echo "$pid:$start"
  done
}

down() {
  local controller
  controller=$(daemon_pid "$dir/run/slurmctld.pid")
  # The cluster's jobs through Slurm first, so that slurmd ends their steps; "completing" counts
  # as running until the steps are gone.
  if [ -n "$controller" ] && [ -e "/run/netns/$prefix-head" ]; then
    local jobs
    mapfile -t jobs < <(on_head squeue -h -o %A 2>/dev/null || true)
    if [ ${#jobs[@]} -gt 0 ]; then
      on_head scancel "${jobs[@]}" 2>/dev/null || true
      for _ in $(seq 1 100); do
        [ -n "$(on_head squeue -h -o %A 2>/dev/null || true)" ] || break
        sleep 0.2
      done
    fi
  fi
  # Then the daemons, and whatever still runs on the cluster's hosts (a step its slurmd did not
  # end, slurmctld's slurmscriptd): every process in their network namespaces. munged last,
  # since the others use it while they stop.
  local slurm munge f h
  mapfile -t slurm < <({
    for f in "$dir"/run/slurm*.pid; do daemon_pid "$f"; done
    for h in head "${nodes[@]}"; do ip netns pids "$prefix-$h" 2>/dev/null || true; done
  } | records)
  end_processes "${slurm[@]}"
  mapfile -t munge < <(daemon_pid "$dir/run/munged.pid" | records)
  end_processes "${munge[@]}"
  rm -f "$dir"/run/*.pid
  if [ "$name" = slurmcpu ]; then
    for h in "${nodes[@]}"; do rmdir "$(cpuset_of "$h")" 2>/dev/null || true; done
  fi
  "$here/../cluster/cluster.sh" down "$name"
}

up() {
  down
  rm -f "$dir/skip"
  local node_cpus=()
  if [ "$name" = slurmcpu ]; then
    local all used=3 each i
    mapfile -t all < <(own_cpus)
    if [ "${#all[@]}" -lt 4 ]; then
      mkdir -p "$dir"
      echo "only ${#all[@]} CPUs in this test's affinity: the node check's cluster needs 4 (2 nodes of 2 CPUs)" >"$dir/skip"
      cat "$dir/skip" >&2
      return 0
    fi
    [ "${#all[@]}" -ge 6 ] || used=2
    # One node of every CPU, or two, for a measurement of the check on a node of that size.
    case "${KELVARY_SLURMCPU_NODES:-}" in
      '') ;;
      1|2|3) used=$KELVARY_SLURMCPU_NODES ;;
      *) echo "slurm-cluster.sh: KELVARY_SLURMCPU_NODES is 1, 2 or 3" >&2; exit 2 ;;
    esac
    nodes=("${nodes[@]:0:$used}")
    each=$((${#all[@]} / used))
    for i in $(seq 0 $((used - 1))); do
      node_cpus+=("$(IFS=,; echo "${all[*]:$((i * each)):$each}")")
    done
  fi
  "$here/../cluster/cluster.sh" up "$name"
  mkdir -p "$dir"/{run,log,state,spool,tmp,munge,munge-key}
  for n in "${nodes[@]}"; do mkdir -p "$dir/spool/$n" "$dir/tmp/$n"; done
  chmod 755 "$dir/munge"
  chmod 700 "$dir/munge-key"
  [ -f "$dir/munge-key/munge.key" ] ||
    dd if=/dev/urandom of="$dir/munge-key/munge.key" bs=1024 count=1 status=none
  chmod 400 "$dir/munge-key/munge.key"
  munged --force --key-file="$dir/munge-key/munge.key" --socket="$dir/munge/munge.socket" \
         --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
         --seed-file="$dir/munge-key/munged.seed"
  # The machine's cgroups are version 1 under a tmpfs, which Slurm's autodetection refuses.
  printf 'CgroupPlugin=cgroup/v1\nCgroupMountpoint=/sys/fs/cgroup\n' >"$dir/cgroup.conf"
  # Each node declares the machine's processors, four at least, whatever its affinity or cpuset
  # leaves (a CI job's), and slurmd keeps what the file declares: the nodes share the machine's
  # cores, and the 64-node cluster runs four tasks a node on two of them.
  local cpus
  cpus=$(nproc --all)
  [ "$cpus" -ge 4 ] || cpus=4
  cat >"$dir/slurm.conf" <<CONF
ClusterName=kelvary
SlurmctldHost=head
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
MpiDefault=pmix
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmUser=root
SlurmdUser=root
SlurmdParameters=config_overrides
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
TmpFS=$dir/tmp/%n
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/jobcomp.txt
ReturnToService=2
KillWait=5
InactiveLimit=0
MinJobAge=300
$(if [ "$name" = slurmcpu ]; then
    for i in "${!nodes[@]}"; do
      echo "NodeName=${nodes[$i]} CPUs=$(tr , '\n' <<<"${node_cpus[$i]}" | wc -l) State=UNKNOWN"
    done
  else
    echo "NodeName=node[1-$count] CPUs=$cpus State=UNKNOWN"
  fi)
PartitionName=test Nodes=node[1-${#nodes[@]}] Default=YES MaxTime=INFINITE State=UP OverSubscribe=YES
CONF
  if [ "$name" = slurmcpu ]; then
    local i group
    for i in "${!nodes[@]}"; do
      group=$(cpuset_of "${nodes[$i]}")
      mkdir -p "$group"
      cat "$cpuset_root/cpuset.mems" >"$group/cpuset.mems"
      echo "${node_cpus[$i]}" >"$group/cpuset.cpus"
    done
    # slurmd starts its health check and epilog with an environment of its own: the wrapper
    # gives the check this cluster's slurm.conf and the programs' path. The tests make the
    # checks' configurations and reference afresh.
    # Nor does a drain of the last run outlive it in slurmctld's saved state, nor its daemons'
    # logs, which the tests read (the last run's shutdown ends a check by signal).
    rm -rf "$dir/node-check" "$dir/good" "$dir/reference.json" "$dir/epilog-on" "$dir/state"
    rm -f "$dir"/log/slurmd-*.log "$dir/log/slurmctld.log"
    mkdir -p "$dir/state"
    mkdir -p "$dir/node-check"
    local check=${KELVARY_NODE_CHECK:?the node check to run: KELVARY_NODE_CHECK=PATH}
    for mode in health-check epilog; do
      {
        echo '#!/bin/sh'
        [ "$mode" = health-check ] || echo "[ -e '$dir/epilog-on' ] || exit 0"
        echo "export SLURM_CONF='$dir/slurm.conf' PATH='$PATH'"
        echo "config='$dir/node-check/'\"\$SLURMD_NODENAME\""
        # An epilog of its own configuration when the test gives one.
        [ "$mode" = health-check ] || echo "[ ! -f \"\$config.epilog\" ] || config=\$config.epilog"
        echo "[ \"\${config%.epilog}\" != \"\$config\" ] || config=\$config.conf"
        echo "exec '$check' --$mode --config \"\$config\""
      } >"$dir/$mode"
      chmod 755 "$dir/$mode"
    done
    cat >>"$dir/slurm.conf" <<CONF
HealthCheckProgram=$dir/health-check
HealthCheckInterval=${KELVARY_HEALTH_CHECK_INTERVAL:-10}
HealthCheckNodeState=ANY
Epilog=$dir/epilog
CONF
  fi
  in_host head slurmctld -f "$dir/slurm.conf"
  for n in "${nodes[@]}"; do in_host "$n" slurmd -f "$dir/slurm.conf" -N "$n"; done
  # Ready when every node is idle.
  for _ in $(seq 1 300); do
    if in_host head env SLURM_CONF="$dir/slurm.conf" sinfo -h -o '%T %D' 2>/dev/null | grep -q "^idle ${#nodes[@]}\$"; then
      return 0
    fi
    sleep 0.2
  done
  echo "slurm-cluster.sh: the nodes did not become idle:" >&2
  in_host head env SLURM_CONF="$dir/slurm.conf" sinfo >&2 || true
  tail -n 20 "$dir"/log/*.log >&2 || true
  exit 1
}

case "$action" in
  up)
    if [ "$(id -u)" -ne 0 ]; then
      echo "slurm-cluster.sh: not root, so no cluster can be made; the Slurm tests skip" >&2
      exit 0
    fi
    up ;;
  down) [ "$(id -u)" -ne 0 ] || down ;;
  on)
    host=${4:?usage: $0 on DIR NAME HOST COMMAND...}
    shift 4
    in_host "$host" "$@" ;;
  *) echo "usage: $0 up|down|on DIR [slurm|slurm64|slurmcpu]" >&2; exit 2 ;;
esac
