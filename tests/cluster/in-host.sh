#!/usr/bin/env bash
# "in-host.sh NAMESPACE HOST COMMAND..." runs COMMAND on a host of the one-machine clusters: in
# NAMESPACE's network namespace, with HOST as its host name, and the machine's cpuset in view as
# on a real host. ip netns exec mounts a sysfs of the namespace's own over /sys, which hides
# /sys/fs/cgroup: hwloc then takes every CPU of the machine for the process's own, and in a cpuset
# (a CI job's, a container's) Open MPI binds ranks to CPUs outside it and they never start
# ("hwloc_set_cpubind returned "Error""). So the cpuset hierarchy is mounted again in there.
set -euo pipefail
namespace=$1 host=$2
shift 2
cgroups=none
if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
  cgroups=v2
elif grep -q ' /sys/fs/cgroup/cpuset cgroup ' /proc/self/mounts; then
  cgroups=v1
fi
exec ip netns exec "$namespace" unshare --uts sh -c '
  case "$1" in
    v2) mount -t cgroup2 cgroup2 /sys/fs/cgroup ;;
    v1) mount -t tmpfs cgroup /sys/fs/cgroup && mkdir /sys/fs/cgroup/cpuset &&
        mount -t cgroup -o cpuset cgroup /sys/fs/cgroup/cpuset ;;
  esac || echo "in-host.sh: the cgroups stay hidden on $2: CPUs outside a cpuset look usable" >&2
  hostname "$2"
  shift 2
  exec "$@"' in-host "$cgroups" "$host" "$@"
