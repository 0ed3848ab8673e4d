#!/usr/bin/env bash
# A cluster of hosts on one machine, for the multi-host tests.
#   cluster.sh up [NAME]      makes it (after removing any leftover)
#   cluster.sh down [NAME]    removes it (and puts back kernel settings it raised, see below)
# NAME picks the cluster, each with a namespace prefix and a subnet of its own, so that one
# cluster's fixtures never remove another's hosts:
#   three   (default) kelvary-node1..3,    10.231.77.0/24
#   scale   kelscale-node1..64,            10.231.78.0/24
#   slurm   kelslurm-head, -node1..3,      10.231.79.0/24 (tests/slurm/slurm-cluster.sh)
#   slurm64 kelslurmx-head, -node1..64,    10.231.80.0/24 (tests/slurm/slurm-cluster.sh)
#   slurmcpu kelslurmc-head, -node1..3,    10.231.81.0/24 (tests/slurm/slurm-cluster.sh: the node
#           check's, each slurmd in a cpuset of its own)
#   wide    kelwide-node1..256,            10.232.0.0/23  (bench/scale-2048.sh; a /24 holds 254)
# Each host nodeN is a network namespace "<prefix>-nodeN" with lo and one veth end; the other
# ends sit on a bridge in namespace "<prefix>-switch". Addresses exist only on that bridge's
# segment and no namespace has a route out, so a run can reach nothing but the cluster's hosts.
# Each namespace has its own /etc/hosts (ip netns exec mounts /etc/netns/<ns>/hosts over
# /etc/hosts). The host names themselves come from UTS namespaces made by host-agent.sh.
set -euo pipefail

action=${1:-}
name=${2:-three}
hosts=()
# A subnet is its first address's first two bytes, its third byte and its prefix length.
bits=24
case "$name" in
  three) prefix=kelvary count=3 subnet=10.231 third=77 ;;
  scale) prefix=kelscale count=64 subnet=10.231 third=78 ;;
  slurm) prefix=kelslurm count=3 subnet=10.231 third=79 hosts=(head) ;;
  slurm64) prefix=kelslurmx count=64 subnet=10.231 third=80 hosts=(head) ;;
  slurmcpu) prefix=kelslurmc count=3 subnet=10.231 third=81 hosts=(head) ;;
  wide) prefix=kelwide count=256 subnet=10.232 third=0 bits=23 ;;
  *) echo "cluster.sh: unknown cluster \"$name\" (three, scale, slurm, slurm64, slurmcpu or wide)" >&2
     exit 2 ;;
esac
# The address of the cluster's Jth host (J from 1), counting on past a byte in a wider subnet.
address() { echo "$subnet.$((third + $1 / 256)).$(($1 % 256))"; }
for i in $(seq 1 "$count"); do hosts+=("node$i"); done

down() {
  for h in "${hosts[@]}"; do
    ip netns delete "$prefix-$h" 2>/dev/null || true
    rm -rf "/etc/netns/$prefix-$h"
  done
  ip netns delete "$prefix-switch" 2>/dev/null || true
  locked restore_limits
}

# Linux's defaults fit only about 32 namespaces on one bridge: the neighbour tables and the
# backlog are raised where they are lower, and put back when the last cluster that needs them goes.
# The machine's own values wait in $state/kernel-settings ("setting original raised" lines); each
# cluster that needs them has a file $state/needs-<name> holding its prefix.
state=/run/kelvary-clusters
limits=(net.ipv4.neigh.default.gc_thresh1=1024 net.ipv4.neigh.default.gc_thresh2=2048
        net.ipv4.neigh.default.gc_thresh3=4096 net.core.netdev_max_backlog=4096
        fs.inotify.max_user_instances=1024)

# COMMAND...: COMMAND while no other cluster.sh changes the kernel settings or their records.
locked() {
  mkdir -p "$state"
  (flock 9 && "$@") 9>"$state/lock"
}

raise_limits() {
  local setting key minimum current
  for setting in "${limits[@]}"; do
    key=${setting%=*} minimum=${setting#*=}
    current=$(sysctl -n "$key")
    [ "$current" -lt "$minimum" ] || continue
    # The first cluster to raise a setting keeps the machine's value.
    grep -q "^${key//./[.]} " "$state/kernel-settings" 2>/dev/null ||
      echo "$key $current $minimum" >>"$state/kernel-settings"
    sysctl -q -w "$setting"
  done
  echo "$prefix" >"$state/needs-$name"
}

# After this cluster's hosts are gone: the machine's values back, unless another cluster that
# needs the raised ones is still up (its switch namespace exists). A setting changed by someone
# else since is left as it is.
restore_limits() {
  rm -f "$state/needs-$name"
  local f key original raised
  for f in "$state"/needs-*; do
    [ -f "$f" ] || continue
    if [ -e "/run/netns/$(cat "$f")-switch" ]; then return 0; fi
    rm -f "$f"
  done
  [ -f "$state/kernel-settings" ] || return 0
  while read -r key original raised; do
    if [ "$(sysctl -n "$key")" = "$raised" ]; then
      sysctl -q -w "$key=$original"
    else
      echo "cluster.sh: $key is no longer $raised, so it stays as it is (it was $original)" >&2
    fi
  done <"$state/kernel-settings"
  rm -f "$state/kernel-settings"
}

up() {
  down
  # The switch first: while it exists, this cluster counts as up for another's restore_limits.
  ip netns add "$prefix-switch"
  [ "${#hosts[@]}" -le 32 ] || locked raise_limits
  ip -n "$prefix-switch" link add br0 type bridge
  ip -n "$prefix-switch" link set br0 up
  local i=1 table
  table=$(j=1; for h in "${hosts[@]}"; do echo "$(address $j) $h"; j=$((j + 1)); done)
  for h in "${hosts[@]}"; do
    local ns="$prefix-$h"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add eth0 type veth peer name "port$i" netns "$prefix-switch"
    ip -n "$ns" addr add "$(address $i)/$bits" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$prefix-switch" link set "port$i" master br0 up
    mkdir -p "/etc/netns/$ns"
    printf '127.0.0.1 localhost\n%s\n' "$table" >"/etc/netns/$ns/hosts"
    i=$((i + 1))
  done
}

case "$action" in
  up)
    if [ "$(id -u)" -ne 0 ]; then
      echo "cluster.sh: not root, so no namespaces can be made; the multi-host tests skip" >&2
      exit 0
    fi
    up ;;
  down) [ "$(id -u)" -ne 0 ] || down ;;
  *) echo "usage: $0 up|down [three|scale|slurm|slurm64|slurmcpu|wide]" >&2; exit 2 ;;
esac
