#!/usr/bin/env bash
# Builds the Debian packages of each MPI flavour's tree, checks them with lintian, installs them
# all together on this machine and runs each flavour's installed membench with its own launcher
# and 2 ranks in an empty directory: exit status 0, one result file and its run record, every
# worker line; the installed benchreport reads them as one run. /usr/bin/procbench is Open MPI's
# while both flavours are installed and MPICH's once Open MPI's is removed. Every package is
# purged at the end, whatever happened. The modulefiles, installed where Debian's Lmod and
# Environment Modules look, work under both (tests/modules/modules-test.sh, both flavours).
#   scripts/package-test.sh [TREE...]   the build trees (default: build and build-mpich, each
#                                       configured for its flavour if it does not exist yet)
# KELVARY_OLD_PACKAGE=FILE.deb installs that package (2022.02.17-1, the one that held every
# program) first, and the new ones over it: the upgrade must leave nothing broken. Packages of
# the project already installed are upgraded the same way, and purged with the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "package-test.sh: $*" >&2; exit 1; }
scripts/install-dependencies.sh lintian
trees=("$@")
if [ ${#trees[@]} -eq 0 ]; then
  trees=(build build-mpich)
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  [ -f build-mpich/CMakeCache.txt ] ||
    cmake -S . -B build-mpich -DCMAKE_BUILD_TYPE=Release -DKELVARY_MPI=mpich
fi
cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
version=$(sed -n 's/.*(\(.*\)).*/\1/p;q' packaging/changelog)
declare -A own_libraries=([openmpi]=libopenmpi3 [mpich]=libmpich12)
declare -A own_launcher_package=([openmpi]=openmpi-bin [mpich]=mpich)
declare -A other_library=([openmpi]=libmpich [mpich]=libopenmpi)
declare -A launcher tree_of
packages=()
benchreport_package=
for tree in "${trees[@]}"; do
  [ -f "$tree/CMakeCache.txt" ] || fail "$tree is not a build tree"
  flavour=$(cached "$tree" KELVARY_MPI_FLAVOUR)
  [ -n "$flavour" ] && [ -z "${tree_of[$flavour]:-}" ] ||
    fail "$tree: no flavour, or a second $flavour tree"
  tree_of[$flavour]=$tree
  launcher[$flavour]=$(cached "$tree" MPIEXEC_EXECUTABLE)
  cmake --build "$tree" -j "$(nproc)" --target procbench membench benchreport packaging_files
  rm -f "$tree"/kelvary-*.deb
  (cd "$tree" && cpack -G DEB)
  # Debian's own checks; every tag that remains is explained in the package's lintian overrides.
  lintian -I --pedantic --fail-on error,warning,info,pedantic "$tree"/kelvary-*.deb
  for package in "$tree"/kelvary-*.deb; do
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] ||
      fail "$package: the version is not the changelog's"
  done
  programs=$(ls "$tree"/kelvary-cluster-benchmarks-"$flavour"_*.deb)
  depends=$(dpkg-deb -f "$programs" Depends)
  grep -Eq "(^|, )${own_launcher_package[$flavour]}(,|$)" <<< "$depends" &&
    grep -q "${own_libraries[$flavour]} " <<< "$depends" ||
    fail "$programs: Depends lacks $flavour's launcher or libraries: $depends"
  ! grep -q "${other_library[$flavour]}" <<< "$depends" || fail "$programs depends on the other MPI"
  packages+=("$programs")
  # benchreport is the same from every tree: Open MPI's is the one shipped.
  if [ -z "$benchreport_package" ] || [ "$flavour" = openmpi ]; then
    benchreport_package=$(ls "$tree"/kelvary-benchreport_*.deb)
  fi
done
! dpkg-deb -f "$benchreport_package" Depends | grep -q 'mpi' || fail "benchreport depends on an MPI"
packages+=("$benchreport_package")
if [ -n "${tree_of[openmpi]:-}" ]; then
  meta=$(ls "${tree_of[openmpi]}"/kelvary-cluster-benchmarks_*_all.deb)
  dpkg-deb -f "$meta" Depends |
    grep -q '^kelvary-cluster-benchmarks-openmpi .*kelvary-benchreport ' ||
    fail "the metapackage does not depend on the Open MPI build and benchreport"
  packages+=("$meta")
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt() { DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "$@"; }
names=(kelvary-cluster-benchmarks kelvary-cluster-benchmarks-openmpi
       kelvary-cluster-benchmarks-mpich kelvary-benchreport)
work=$(mktemp -d)
purge() {
  local installed=()
  for name in "${names[@]}"; do
    case "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" in
      '' | not-installed) ;;
      *) installed+=("$name") ;;
    esac
  done
  [ ${#installed[@]} -eq 0 ] || apt purge -y "${installed[@]}"
  rm -rf "$work"
}
trap purge EXIT
if [ -n "${KELVARY_OLD_PACKAGE:-}" ]; then
  apt install -y --no-install-recommends "$(realpath "$KELVARY_OLD_PACKAGE")"
fi
files=()
for package in "${packages[@]}"; do files+=("$(realpath "$package")"); done
apt install -y --no-install-recommends "${files[@]}"
# An upgrade, or any install, leaves every package configured; the old package's programs are
# gone once /usr/bin/procbench and membench lead into the flavours' directories (expect_default).
[ -z "$(dpkg --audit)" ] || fail "dpkg --audit: $(dpkg --audit)"
"${as_root[@]}" apt-get check
[ "$(dpkg-query -W -f='${Version}' kelvary-benchreport)" = "$version" ] ||
  fail "benchreport is not the new version"
for name in procbench membench; do
  [ -e /usr/bin/$name ] || fail "no /usr/bin/$name"
done
# The alert rules that the README tells a site to load.
[ -f /usr/share/kelvary/prometheus/kelvary-alerts.yml ] || fail "no alert rules in kelvary-benchreport"
# The README and its guides, which link each other by their paths in the tree.
for doc in README.md docs/running.md docs/benchreport.md docs/site-guide.md docs/scale-and-limits.md \
    docs/development.md docs/pictures/example-chart.svg; do
  [ -f "/usr/share/doc/kelvary-benchreport/$doc" ] || fail "no $doc in kelvary-benchreport"
done
# benchreport's completion, where Debian's bash-completion finds it.
[ -f /usr/share/bash-completion/completions/benchreport ] || fail "no bash completion for benchreport"

. scripts/launcher-env.sh
# One flavour's installed programs: their version and manual pages, and membench run with the
# flavour's launcher, as mpirun's own options allow (hydra takes more ranks than cores as it is).
run_flavour() {
  local flavour=$1 directory="$work/$1"
  for page in procbench.$flavour membench.$flavour benchreport; do
    [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
  done
  [ "$("/usr/bin/procbench.$flavour" --version)" = "procbench ${version%-*}" ] ||
    fail "procbench.$flavour --version is not the package's version"
  local oversubscribe=()
  [ "$flavour" = mpich ] || oversubscribe=(--oversubscribe)
  mkdir "$directory"
  (cd "$directory" &&
    "${launcher[$flavour]}" -n 2 "${oversubscribe[@]}" "/usr/bin/membench.$flavour" \
      </dev/null >console.txt)
  local results=("$directory"/results_memory_lite_*.txt)  # the name holds a newline
  [ ${#results[@]} -eq 1 ] && [ -f "${results[0]}" ] || fail "$flavour: no single result file"
  [ -s "${results[0]%.txt}.json" ] || fail "$flavour: no run record beside the result file"
  [ "$(grep -c '^Thread:1 @' "${results[0]}")" -eq 6 ] ||
    fail "$flavour: the worker's lines are missing"
  grep -q '^Results have been saved' "$directory/console.txt" ||
    fail "$flavour: the results were not saved"
  local document
  document=$(/usr/bin/benchreport json "$directory"/results_memory_lite_*) ||
    fail "$flavour: benchreport cannot read the file with its record"
  grep -q '"run_record"' <<< "$document" || fail "$flavour: benchreport did not read the run record"
  echo "package-test.sh: /usr/bin/membench.$flavour ran with 2 ranks under ${launcher[$flavour]}"
  # A sweep of the installed programs, into a path with a space and a newline.
  local sweep="$work/sweep $flavour"$'\n'runs
  PROCBENCH=/usr/bin/membench.$flavour MPIEXEC=${launcher[$flavour]} BENCHREPORT=/usr/bin/benchreport \
    ./run-procbench.sh --runs 2 --into "$sweep" -n 2 > "$work/sweep-$flavour.txt" ||
    fail "$flavour: the sweep of the installed membench failed"
  [ "$(find "$sweep" -mindepth 1 -maxdepth 1 -type d -name 'membench_*' -printf x | wc -c)" -eq 2 ] ||
    fail "$flavour: the sweep did not leave 2 run directories"
}
# Which flavour /usr/bin/procbench, /usr/bin/membench and their manual pages are now.
expect_default() {
  local program
  for program in procbench membench; do
    local real=/usr/libexec/kelvary-cluster-benchmarks/$1/$program
    [ "$(readlink -f /usr/bin/$program)" = "$real" ] ||
      fail "/usr/bin/$program is not $1's but $(readlink -f /usr/bin/$program)"
    local page=/usr/share/man/man1/$program
    [ "$(readlink -f "$page.1.gz")" = "$page.$1.1.gz" ] ||
      fail "the manual page of $program is not $1's"
  done
}
for flavour in "${!tree_of[@]}"; do run_flavour "$flavour"; done
# The modulefiles where Debian's module systems look by default, and the modules under each.
for flavour in "${!tree_of[@]}"; do
  for file in "/etc/lmod/modules/kelvary/$flavour/${version%-*}.lua" \
              "/usr/share/modules/modulefiles/kelvary/$flavour"; do
    [ -f "$file" ] || fail "no modulefile $file"
  done
done
tests/modules/modules-test.sh "${KELVARY_MODULE_DEBS:-/var/cache/kelvary/module-systems}" /usr \
  "${!tree_of[@]}" || fail "the modules do not work as installed"
if [ -n "${tree_of[openmpi]:-}" ]; then expect_default openmpi; else expect_default mpich; fi
if [ ${#tree_of[@]} -eq 2 ]; then
  # The Open MPI build removed (the metapackage with it): MPICH's takes the names.
  apt purge -y kelvary-cluster-benchmarks-openmpi kelvary-cluster-benchmarks
  expect_default mpich
fi
echo "package-test.sh: ${packages[*]} installed; each flavour's membench ran," \
  "benchreport read its file and record"
