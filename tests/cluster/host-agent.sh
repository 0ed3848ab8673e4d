#!/usr/bin/env bash
# The launcher's remote-shell agent for the one-machine cluster: "host-agent.sh HOST COMMAND..."
# runs COMMAND inside HOST's network namespace with HOST as its host name, as ssh would run it
# on a real host.
set -euo pipefail
host=$1
shift
exec ip netns exec "kelvary-$host" unshare --uts sh -c 'hostname "$1"; shift; exec sh -c "$*"' agent "$host" "$@"
