#!/usr/bin/env bash
# A real Slurm cluster on this machine, from Debian's slurm-wlm and munge, for the Slurm tests:
#   slurm-cluster.sh up DIR      makes it, with every file of its own under DIR
#   slurm-cluster.sh down DIR    stops it and removes its hosts
# Hosts (tests/cluster/cluster.sh up slurm): "head" runs slurmctld, node1..3 each a slurmd, every
# one in network and UTS namespaces of its own. The cluster has its own munge key and munged on a
# socket of its own (a munged the package started may hold the system's key), and per host its
# own spool, pid, log and TmpFS directories (Slurm expands %n): the hosts share this file system,
# and the PMIx plugin puts each step's directory under TmpFS at the same path on every node.
set -euo pipefail

action=${1:-}
dir=${2:?usage: slurm-cluster.sh up|down DIR}
here=$(cd "$(dirname "$0")" && pwd)
prefix=kelslurm
nodes=(node1 node2 node3)

in_host() {  # HOST COMMAND...: COMMAND in HOST's namespaces, with HOST as its host name
  local host=$1
  shift
  ip netns exec "$prefix-$host" unshare --uts sh -c 'hostname "$1"; shift; exec "$@"' in-host "$host" "$@"
}

down() {
  for f in "$dir"/run/*.pid; do
    [ -f "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
  done
  sleep 0.5
  for f in "$dir"/run/*.pid; do
    [ -f "$f" ] || continue
    kill -9 "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
  # Steps and jobs the daemons left behind.
  pkill -9 -f "slurmstepd.*$dir" 2>/dev/null || true
  "$here/../cluster/cluster.sh" down slurm
}

up() {
  down
  "$here/../cluster/cluster.sh" up slurm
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
  local cpus
  cpus=$(nproc)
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
NodeName=node[1-3] CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=node[1-3] Default=YES MaxTime=INFINITE State=UP OverSubscribe=YES
CONF
  in_host head slurmctld -f "$dir/slurm.conf"
  for n in "${nodes[@]}"; do in_host "$n" slurmd -f "$dir/slurm.conf" -N "$n"; done
  # Ready when every node is idle.
  for _ in $(seq 1 100); do
    if in_host head env SLURM_CONF="$dir/slurm.conf" sinfo -h -o '%T %D' 2>/dev/null | grep -q '^idle 3$'; then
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
  *) echo "usage: $0 up|down DIR" >&2; exit 2 ;;
esac
