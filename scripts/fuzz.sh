#!/usr/bin/env bash
# Fuzzes benchreport's reader and outputs with libFuzzer (clang, address and undefined-behaviour
# sanitizers) from the real result files in the tree. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-dependencies.sh clang libclang-rt-14-dev
out=build-fuzz
mkdir -p "$out/corpus"
cp tests/report_fixtures/*.txt tests/goldens/*.file "$out/corpus/"
flags=(-std=gnu++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Ireport -Iframe/texts -Iprocessors-mpi/texts -Imemory-mpi/texts -Ibuild/frame/generated)
[ -f build/frame/generated/kelvary_version.h ] || scripts/build.sh
# The core library's sources, as report/CMakeLists.txt takes them: every report/*.cc but main.cc.
core=()
for source in report/*.cc; do [ "$source" = report/main.cc ] || core+=("$source"); done
clang++ "${flags[@]}" tests/fuzz/result_parser_fuzz.cc "${core[@]}" -o "$out/result_parser_fuzz"
"$out/result_parser_fuzz" -max_total_time="$seconds" -max_len=20000 -rss_limit_mb=4096 \
  -print_final_stats=1 "$out/corpus"
