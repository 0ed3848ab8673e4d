#!/usr/bin/env bash
# Builds the Debian package from build/, installs it on this machine and runs the installed
# membench with 2 ranks in an empty directory: exit status 0, one result file, every worker line;
# then the installed benchreport reads that file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh dpkg-dev
(cd build && cpack -G DEB)
package=$(ls build/kelvary-cluster-benchmarks_*.deb)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "./$package"
dpkg -L kelvary-cluster-benchmarks | grep -E '^/usr/(bin|share/doc)/'
. scripts/launcher-env.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && mpirun -n 2 --oversubscribe /usr/bin/membench </dev/null >console.txt)
fail() { echo "package-test.sh: $*" >&2; exit 1; }
results=("$work"/results_memory_lite_*)  # the name holds a newline
[ ${#results[@]} -eq 1 ] && [ -f "${results[0]}" ] || fail "no single result file"
[ "$(grep -c '^Thread:1 @' "${results[0]}")" -eq 6 ] || fail "the worker's lines are missing"
grep -q '^Results have been saved' "$work/console.txt" || fail "the results were not saved"
/usr/bin/benchreport json "${results[0]}" | grep -q '"program": "membench"' || fail "benchreport cannot read it"
echo "package-test.sh: $package installed; /usr/bin/membench ran with 2 ranks, /usr/bin/benchreport read its file"
