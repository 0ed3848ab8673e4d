#!/usr/bin/env bash
# Builds the Debian package from build/, checks it with lintian, installs it on this machine and
# runs the installed membench with 2 ranks in an empty directory: exit status 0, one result file
# and its run record, every worker line; then the installed benchreport reads them as one run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh lintian
rm -f build/kelvary-cluster-benchmarks_*.deb
(cd build && cpack -G DEB)
package=$(ls build/kelvary-cluster-benchmarks_*.deb)
fail() { echo "package-test.sh: $*" >&2; exit 1; }
# Debian's own checks; every tag that remains is explained in packaging/lintian-overrides.
lintian -I --pedantic --fail-on error,warning,info,pedantic "$package"
[ "$(dpkg-deb -f "$package" Version)" = "$(sed -n 's/.*(\(.*\)).*/\1/p;q' packaging/changelog)" ] ||
  fail "the package's version is not the changelog's"
dpkg-deb -f "$package" Depends | grep -q 'libopenmpi3' || fail "Depends lacks the libraries' packages"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "./$package"
dpkg -L kelvary-cluster-benchmarks | grep -E '^/usr/(bin|share/(doc|man))/'
for page in procbench membench benchreport; do
  [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
[ "$(/usr/bin/procbench --version)" = "procbench $(dpkg-deb -f "$package" Version | cut -d- -f1)" ] ||
  fail "procbench --version is not the package's version"
. scripts/launcher-env.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && mpirun -n 2 --oversubscribe /usr/bin/membench </dev/null >console.txt)
results=("$work"/results_memory_lite_*.txt)  # the name holds a newline
[ ${#results[@]} -eq 1 ] && [ -f "${results[0]}" ] || fail "no single result file"
[ -s "${results[0]%.txt}.json" ] || fail "no run record beside the result file"
[ "$(grep -c '^Thread:1 @' "${results[0]}")" -eq 6 ] || fail "the worker's lines are missing"
grep -q '^Results have been saved' "$work/console.txt" || fail "the results were not saved"
document=$(/usr/bin/benchreport json "$work"/results_memory_lite_*) ||
  fail "benchreport cannot read the file with its record"
grep -q '"run_record"' <<< "$document" || fail "benchreport did not read the run record"
echo "package-test.sh: $package installed; /usr/bin/membench ran with 2 ranks, /usr/bin/benchreport read its file and record"
