#!/usr/bin/env bash
# Builds one variant warning-free (-Werror) and runs its unit and reduced-count end-to-end tests:
#   sanitize  address and undefined-behaviour sanitizers, float-cast-overflow included
#             (the programs keep memory by design, so leak reports are off)
#   clang     clang++ instead of g++
#   mpich     Debian's MPICH instead of Open MPI (build-mpich, the tree that packages MPICH's build)
# They run the quick tests: the full-count procbench run and the 256-rank cases run in the main
# build only (256 ranks under the address sanitizer do not fit in 24 GiB). MPICH's tree also runs
# the multi-host and Slurm cases, after its quick tests: their hosts and daemons are one set on
# this machine, so they never run beside another tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:?usage: variant-tests.sh sanitize|clang|mpich}
labels=(quick)
case "$variant" in
  sanitize)
    # -O1 and line tables (-g1): all a sanitizer's report needs, in half the build time of -O2 -g.
    # The tests' own code at -O0: the main tree judges g++'s flow warnings on it.
    args=(-DKELVARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DKELVARY_TEST_CODE_OPTIMISATION=-O0)
    # verify_asan_link_order: some tests preload a small interposer library into the programs.
    export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 ;;
  clang)
    scripts/install-dependencies.sh clang
    args=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DKELVARY_TEST_CODE_OPTIMISATION=-O0) ;;
  mpich)
    scripts/install-dependencies.sh tests
    args=(-DKELVARY_MPI=mpich -DCMAKE_BUILD_TYPE=Release)
    labels=(quick cluster slurm) ;;
  *) echo "variant-tests.sh: unknown variant \"$variant\"" >&2; exit 2 ;;
esac
# The tree builds only the tests it runs; the others build and run in the main tree.
cmake -S . -B "build-$variant" -DCMAKE_CXX_FLAGS=-Werror "${args[@]}" \
      "-DKELVARY_TEST_LABELS=$(IFS=';'; echo "${labels[*]}")"
cmake --build "build-$variant" -j "$(nproc)"
. scripts/launcher-env.sh
cd "build-$variant"
# Every label runs, one after the other, even when one fails; the status says whether any did.
# Two cases more than CPUs, as run-tests.sh runs them.
failed=()
for label in "${labels[@]}"; do
  ctest --output-on-failure -j "$(( $(nproc) + 2 ))" --timeout 1800 -L "^$label\$" || failed+=("$label")
done
[ ${#failed[@]} -eq 0 ] || { echo "variant-tests.sh $variant: ${failed[*]} failed" >&2; exit 1; }
