#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers (float-cast-overflow included) and
# runs every test but the full-count procbench run. The programs keep memory by design, so leak
# reports are off.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DKELVARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize -j "$(nproc)"
. scripts/launcher-env.sh
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
cd build-sanitize
ctest --output-on-failure -j "$(nproc)" --timeout 1800 -E FullCounts
