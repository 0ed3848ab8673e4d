#!/usr/bin/env bash
# Builds one variant warning-free (-Werror) and runs its unit and reduced-count end-to-end tests:
#   sanitize  address and undefined-behaviour sanitizers, float-cast-overflow included
#             (the programs keep memory by design, so leak reports are off)
#   clang     clang++ instead of g++
# They run the quick tests: the full-count procbench run and the multi-host, Slurm and 256-rank
# cases run in the main build only (256 ranks under the address sanitizer do not fit in 24 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:?usage: variant-tests.sh sanitize|clang}
case "$variant" in
  sanitize)
    args=(-DKELVARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    # verify_asan_link_order: some tests preload a small interposer library into the programs.
    export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 ;;
  clang)
    scripts/install-dependencies.sh clang
    args=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
  *) echo "variant-tests.sh: unknown variant \"$variant\"" >&2; exit 2 ;;
esac
cmake -S . -B "build-$variant" -DCMAKE_CXX_FLAGS=-Werror "${args[@]}"
cmake --build "build-$variant" -j "$(nproc)"
. scripts/launcher-env.sh
cd "build-$variant"
ctest --output-on-failure -j "$(nproc)" --timeout 1800 -L quick
