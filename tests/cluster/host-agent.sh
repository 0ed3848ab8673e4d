#!/usr/bin/env bash
# The launcher's remote-shell agent for the one-machine clusters: "host-agent.sh HOST COMMAND..."
# runs COMMAND inside HOST's network namespace with HOST as its host name, as ssh would run it
# on a real host. KELVARY_CLUSTER_PREFIX names the cluster's namespaces (kelvary by default).
set -euo pipefail
host=$1
shift
exec ip netns exec "${KELVARY_CLUSTER_PREFIX:-kelvary}-$host" unshare --uts \
  sh -c 'hostname "$1"; shift; exec sh -c "$*"' agent "$host" "$@"
