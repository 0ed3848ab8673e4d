#!/usr/bin/env bash
# Installs, from Debian's or Ubuntu's packages, whatever one set holds and the machine lacks,
# and any further packages named as arguments:
#   install-dependencies.sh run [PACKAGE...]      building and running the programs: Open MPI,
#       g++, CMake, make, and CLI11 and nlohmann-json, which configuring needs for benchreport
#   install-dependencies.sh [tests] [PACKAGE...]  that, and the tests' and the benchmarks'
#       packages: MPICH beside Open MPI (every flavour is built and tested), slurm-wlm and munge,
#       Prometheus, its node exporter and Alertmanager, and Chromium, which the tests start
#       themselves
#   install-dependencies.sh --list SET [PACKAGE...]  prints the packages, installs nothing
# The tests' set also downloads Debian's lmod and environment-modules, which conflict and are
# never installed, into $KELVARY_MODULE_DEBS (default /var/cache/kelvary/module-systems): the
# modules tests unpack each into a directory of their own, offline; their dependencies are in
# the set.
# "run" is the set for a machine being measured: slurm-wlm and munge would start daemons of their
# own there or clash with the site's Slurm. Without a set name every argument is a package added
# to the tests' set (scripts/variant-tests.sh clang).
set -euo pipefail
list_only=false
[ "${1:-}" != --list ] || { list_only=true; shift; }
run=(openmpi-bin libopenmpi-dev g++ cmake make libcli11-dev nlohmann-json3-dev libsqlite3-dev)
tests=(mpich libmpich-dev libgtest-dev libbenchmark-dev util-linux iproute2 libxml2-utils dpkg-dev slurm-wlm munge
       python3-jsonschema sqlite3 prometheus prometheus-node-exporter prometheus-alertmanager chromium
       openssl bash-completion man-db lua5.3 lua-filesystem lua-json lua-posix lua-term tcl tcl8.6
       less procps)
module_systems=false
case "${1:-}" in
  run) shift; packages=("${run[@]}" "$@") ;;
  tests) shift; packages=("${run[@]}" "${tests[@]}" "$@"); module_systems=true ;;
  *) packages=("${run[@]}" "${tests[@]}" "$@"); module_systems=true ;;
esac
if $list_only; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
debs=${KELVARY_MODULE_DEBS:-/var/cache/kelvary/module-systems}
download_module_systems() {
  local system wanted=()
  for system in lmod environment-modules; do
    compgen -G "$debs/${system}_*.deb" > /dev/null || wanted+=("$system")
  done
  [ ${#wanted[@]} -gt 0 ] || return 0
  "${as_root[@]}" mkdir -p "$debs"
  # Lists older than the archive's packages make the download fail: update them once then.
  (cd "$debs" && "${as_root[@]}" apt-get download "${wanted[@]}") ||
    { "${as_root[@]}" apt-get update &&
      (cd "$debs" && "${as_root[@]}" apt-get download "${wanted[@]}"); }
}
if [ ${#missing[@]} -eq 0 ]; then
  ! $module_systems || download_module_systems
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
# Daemons that packages would start (munge, slurmd, prometheus, the node exporter) stay stopped:
# the tests start their own. policy-rc.d forbids every start while our packages go in.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" > /dev/null
  "${as_root[@]}" chmod 755 "$policy"
  trap '"${as_root[@]}" rm -f "$policy"' EXIT
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
! $module_systems || download_module_systems
