#!/usr/bin/env bash
# The launcher's remote-shell agent for the one-machine clusters: "host-agent.sh [-OPTION...] HOST
# COMMAND..." runs COMMAND inside HOST's network namespace with HOST as its host name, as ssh
# would run it on a real host. Open MPI's mpirun calls it as "host-agent.sh HOST orted ...";
# MPICH's hydra as ssh, "host-agent.sh -x HOST "/usr/bin/hydra_pmi_proxy" --control-port ...",
# with options before the host (-x: no X11 forwarding), which are skipped here, and words quoted
# for the remote shell. KELVARY_CLUSTER_PREFIX names the cluster's namespaces (kelvary by default).
set -euo pipefail
while [ "${1:-}" != "${1#-}" ]; do shift; done
host=$1
shift
exec "$(dirname "$0")/in-host.sh" "${KELVARY_CLUSTER_PREFIX:-kelvary}-$host" "$host" sh -c "$*"
