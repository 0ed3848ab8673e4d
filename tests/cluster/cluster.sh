#!/usr/bin/env bash
# A three-host cluster on one machine, for the multi-host tests.
#   cluster.sh up      makes it (after removing any leftover)
#   cluster.sh down    removes it
# Each host nodeN is a network namespace "kelvary-nodeN" with lo and one veth end; the other ends
# sit on a bridge in namespace "kelvary-switch". Addresses exist only on that bridge's segment and
# no namespace has a route out, so a run can reach nothing but the three hosts. Each namespace
# has its own /etc/hosts (ip netns exec mounts /etc/netns/<ns>/hosts over /etc/hosts).
# The host names themselves come from UTS namespaces made by host-agent.sh.
set -euo pipefail

prefix=kelvary
hosts=(node1 node2 node3)
subnet=10.231.77

down() {
  for h in "${hosts[@]}"; do
    ip netns delete "$prefix-$h" 2>/dev/null || true
    rm -rf "/etc/netns/$prefix-$h"
  done
  ip netns delete "$prefix-switch" 2>/dev/null || true
}

up() {
  down
  ip netns add "$prefix-switch"
  ip -n "$prefix-switch" link add br0 type bridge
  ip -n "$prefix-switch" link set br0 up
  local i=1
  for h in "${hosts[@]}"; do
    local ns="$prefix-$h"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add eth0 type veth peer name "port$i" netns "$prefix-switch"
    ip -n "$ns" addr add "$subnet.$i/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$prefix-switch" link set "port$i" master br0 up
    mkdir -p "/etc/netns/$ns"
    {
      echo "127.0.0.1 localhost"
      local j=1
      for other in "${hosts[@]}"; do echo "$subnet.$j $other"; j=$((j + 1)); done
    } >"/etc/netns/$ns/hosts"
    i=$((i + 1))
  done
}

case "${1:-}" in
  up)
    if [ "$(id -u)" -ne 0 ]; then
      echo "cluster.sh: not root, so no namespaces can be made; the multi-host tests skip" >&2
      exit 0
    fi
    up ;;
  down) [ "$(id -u)" -ne 0 ] || down ;;
  *) echo "usage: $0 up|down" >&2; exit 2 ;;
esac
