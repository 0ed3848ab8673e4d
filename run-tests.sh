#!/usr/bin/env bash
# Installs what is missing of the build's and the test suite's packages (Slurm and munge among
# them: a machine for testing, not a node in production), builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh tests
scripts/build.sh -DKELVARY_TESTS=ON
. scripts/launcher-env.sh
cd build
# Two cases more than CPUs: many of them wait on a launcher or a daemon, and the CPUs would idle.
ctest --output-on-failure -j "$(( $(nproc) + 2 ))" --timeout 1800
