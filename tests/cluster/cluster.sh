#!/usr/bin/env bash
# A cluster of hosts on one machine, for the multi-host tests.
#   cluster.sh up [NAME]      makes it (after removing any leftover)
#   cluster.sh down [NAME]    removes it
# NAME picks the cluster, each with a namespace prefix and a subnet of its own, so that one
# cluster's fixtures never remove another's hosts:
#   three   (default) kelvary-node1..3,    10.231.77.0/24
#   scale   kelscale-node1..64,            10.231.78.0/24
#   slurm   kelslurm-head, -node1..3,      10.231.79.0/24 (tests/slurm/slurm-cluster.sh)
# Each host nodeN is a network namespace "<prefix>-nodeN" with lo and one veth end; the other
# ends sit on a bridge in namespace "<prefix>-switch". Addresses exist only on that bridge's
# segment and no namespace has a route out, so a run can reach nothing but the cluster's hosts.
# Each namespace has its own /etc/hosts (ip netns exec mounts /etc/netns/<ns>/hosts over
# /etc/hosts). The host names themselves come from UTS namespaces made by host-agent.sh.
set -euo pipefail

action=${1:-}
name=${2:-three}
hosts=()
case "$name" in
  three) prefix=kelvary count=3 subnet=10.231.77 ;;
  scale) prefix=kelscale count=64 subnet=10.231.78 ;;
  slurm) prefix=kelslurm count=3 subnet=10.231.79 hosts=(head) ;;
  *) echo "cluster.sh: unknown cluster \"$name\" (three, scale or slurm)" >&2; exit 2 ;;
esac
for i in $(seq 1 "$count"); do hosts+=("node$i"); done

down() {
  for h in "${hosts[@]}"; do
    ip netns delete "$prefix-$h" 2>/dev/null || true
    rm -rf "/etc/netns/$prefix-$h"
  done
  ip netns delete "$prefix-switch" 2>/dev/null || true
}

# Linux's defaults fit only about 32 namespaces on one bridge: the neighbour tables and the
# backlog are raised where they are lower.
raise_limits() {
  local setting minimum current
  for setting in net.ipv4.neigh.default.gc_thresh1=1024 net.ipv4.neigh.default.gc_thresh2=2048 \
                 net.ipv4.neigh.default.gc_thresh3=4096 net.core.netdev_max_backlog=4096 \
                 fs.inotify.max_user_instances=1024; do
    minimum=${setting#*=}
    current=$(sysctl -n "${setting%=*}")
    [ "$current" -ge "$minimum" ] || sysctl -q -w "$setting"
  done
}

up() {
  down
  [ "${#hosts[@]}" -le 32 ] || raise_limits
  ip netns add "$prefix-switch"
  ip -n "$prefix-switch" link add br0 type bridge
  ip -n "$prefix-switch" link set br0 up
  local i=1 table
  table=$(j=1; for h in "${hosts[@]}"; do echo "$subnet.$j $h"; j=$((j + 1)); done)
  for h in "${hosts[@]}"; do
    local ns="$prefix-$h"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add eth0 type veth peer name "port$i" netns "$prefix-switch"
    ip -n "$ns" addr add "$subnet.$i/24" dev eth0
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
  *) echo "usage: $0 up|down [three|scale]" >&2; exit 2 ;;
esac
