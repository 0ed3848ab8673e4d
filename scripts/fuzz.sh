#!/usr/bin/env bash
# Fuzzes benchreport's reader and outputs with libFuzzer (clang, address and undefined-behaviour
# sanitizers) from the real result files in the tree, and fails on a crash. CI runs it for 60 s.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-dependencies.sh clang libclang-rt-14-dev
out=build-fuzz
mkdir -p "$out/corpus"
# The seeds in the tree: every golden and fixture file, with its run's name (before a NUL byte) and
# without; what the fuzzer finds stays in build-fuzz/corpus for the next run.
cp tests/fuzz/corpus/* "$out/corpus/"
flags=(-std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Ireport -Iframe/texts -Iprocessors-mpi/texts -Imemory-mpi/texts -Iprocessors-mpi -Imemory-mpi
       -Ibuild/frame/generated)
[ -f build/frame/generated/kelvary_version.h ] || scripts/build.sh
# The core library's sources, as report/CMakeLists.txt takes them: every report/*.cc but main.cc,
# with SQLite for the history store.
core=()
for source in report/*.cc; do [ "$source" = report/main.cc ] || core+=("$source"); done
clang++ "${flags[@]}" tests/fuzz/result_parser_fuzz.cc "${core[@]}" -lsqlite3 -o "$out/result_parser_fuzz"
"$out/result_parser_fuzz" -max_total_time="$seconds" -max_len=20000 -rss_limit_mb=4096 \
  -print_final_stats=1 "$out/corpus"
