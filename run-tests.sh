#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh
scripts/build.sh -DKELVARY_TESTS=ON
. scripts/launcher-env.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 1800
