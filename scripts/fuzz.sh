#!/usr/bin/env bash
# Fuzzes benchreport's readers and outputs with libFuzzer (clang, address and undefined-behaviour
# sanitizers) from the real result files in the tree, the targets side by side, one a CPU, and
# fails on a crash, a hang or a leak. CI runs it for 60 s of fuzzing in all.
# Usage: scripts/fuzz.sh [seconds [target...]]
#   seconds is shared among the targets (at least 5 s each); the targets are those in
#   tests/fuzz/*_fuzz.cc, by name without "_fuzz.cc", all of them unless named.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cc; do
    name=${source##*/}
    targets+=("${name%_fuzz.cc}")
  done
fi
each=$((seconds / ${#targets[@]}))
[ "$each" -ge 5 ] || each=5
scripts/install-dependencies.sh clang libclang-rt-14-dev
out=build-fuzz
# The layers the targets use: every one below the command line.
layers=(core stats read history models render)
flags=(-std=gnu++20 -O1 -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=all
       "${layers[@]/#/-Ireport/}" -Iframe/texts -Iprocessors-mpi/texts -Imemory-mpi/texts -Iprocessors-mpi -Imemory-mpi
       -Irecord-format -Ibuild/frame/generated -Itests/fuzz)
[ -f build/frame/generated/kelvary_version.h ] || scripts/build.sh

# Those layers' sources, as report/CMakeLists.txt takes them, with SQLite for the history store.
# Built once for every target, a source only when it changed.
mkdir -p "$out/core"
sources=()
for layer in "${layers[@]}"; do sources+=(report/"$layer"/*.cc); done
for source in "${sources[@]}"; do
  [ "$out/core/$(basename "$source" .cc).o" -nt "$source" ] || echo "$source"
done | xargs -r -P "$(nproc)" -I{} sh -c \
  'clang++ "$@" -fsanitize=fuzzer-no-link -c {} -o "'"$out"'/core/$(basename {} .cc).o"' _ "${flags[@]}"
core=()
for source in "${sources[@]}"; do core+=("$out/core/$(basename "$source" .cc).o"); done
for target in "${targets[@]}"; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "tests/fuzz/${target}_fuzz.cc" "${core[@]}" -lsqlite3 \
    -o "$out/${target}_fuzz"
done

# The seeds in the tree, rebuilt every time: every golden and fixture file, as each target takes
# its bytes (tests/fuzz/fuzz_input.h). What the fuzzer finds stays in build-fuzz/corpus/<target>.
seeds=$out/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{result_parser,console_copy,run_record,host_reference,run_copies,html_page,metrics}
cp tests/fuzz/corpus/* "$seeds/result_parser/"
nul() { printf '\0'; }
goldens=()
for name in tests/goldens/*.name; do goldens+=("${name%.name}"); done
# A run with its name: "name NUL text [NUL record]".
named_run() { cat "$1.name"; nul; cat "$1.file"; }
fixture_name=$(head -z -n 1 tests/fuzz/corpus/membench-3-ranks-named-with-record | tr -d '\0')
fixture_run() { printf '%s' "${1-}$fixture_name"; nul; cat tests/report_fixtures/membench-3-ranks.txt; nul
                cat tests/report_fixtures/membench-3-ranks.json; }
for run in "${goldens[@]}"; do
  base=$(basename "$run")
  cp "$run.console" "$seeds/console_copy/$base"
  { printf 'slurm-7.out'; nul; cat "$run.console"; } >"$seeds/console_copy/$base-named"
  # The same run as its file and its console copy, and as the file under two names.
  { named_run "$run"; nul; nul; printf 'slurm-7.out'; nul; cat "$run.console"; } \
    >"$seeds/run_copies/$base-console"
  { named_run "$run"; nul; nul; printf 'copy-'; named_run "$run"; } >"$seeds/run_copies/$base-renamed"
  # The page of one run, and of it against itself as B.
  named_run "$run" >"$seeds/html_page/$base"
  { named_run "$run"; nul; nul; printf 'b/'; named_run "$run"; } >"$seeds/html_page/$base-compared"
  named_run "$run" >"$seeds/metrics/$base"
  # One run's text under three starts a minute apart, which metrics takes as the latest runs of
  # a group (reading would refuse them as copies that disagree).
  { named_run "$run"; for at in 00:41:00 00:42:00; do
      nul; nul; sed "s/00:40:00/$at/" "$run.name"; nul; cat "$run.file"; done; } \
    >"$seeds/metrics/$base-three-starts"
done
{ for run in "${goldens[@]}"; do named_run "$run"; nul; nul; done; fixture_run; } \
  | tee "$seeds/html_page/all" "$seeds/run_copies/all" >"$seeds/metrics/all"
{ fixture_run; nul; nul; fixture_run b/; } >"$seeds/run_copies/fixture-on-both-sides"
for corpus in tests/fuzz/corpus/*-with-record tests/fuzz/corpus/*-out-of-range; do
  # "name NUL text NUL record" as the record's target takes it: "record NUL name NUL text".
  { tail -z -n +3 "$corpus"; nul; head -z -n 1 "$corpus"; sed -z -n 2p "$corpus" | tr -d '\0'; } \
    >"$seeds/run_record/$(basename "$corpus")"
done
cp tests/report_fixtures/*.json tests/report_goldens/*.json "$seeds/run_record/"
reference='{"format": "benchreport-reference/1", "references": [
  {"program": "membench", "ranks": 3, "workload": "Low speeds:", "rate": 61.5e6, "lower": -0.1},
  {"program": "membench", "ranks": 4, "workload": "High speeds:", "rate": 1e9, "lower": 0}]}'
printf '%s' "$reference" >"$seeds/host_reference/reference"
{ printf '%s' "$reference"; nul; fixture_run; } >"$seeds/host_reference/fixture"
{ printf '%s' "$reference"; nul; for run in "${goldens[@]}"; do named_run "$run"; nul; nul; done; } \
  >"$seeds/host_reference/goldens"
cp tests/report_goldens/*.json "$seeds/host_reference/"

# A crash, an input that runs over 10 s, a leak or more than 4 GiB of memory fails the run. The
# targets run side by side, one a CPU, each for its own seconds; each one's output is shown after.
for target in "${targets[@]}"; do mkdir -p "$out/corpus/$target" "$seeds/$target"; done
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} sh -c '
  out=$1 seeds=$2 each=$3 target=$4
  "$out/${target}_fuzz" -max_total_time="$each" -max_len=20000 -rss_limit_mb=4096 -timeout=10 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$out/$target-" \
    "$out/corpus/$target" "$seeds/$target" >"$out/$target.log" 2>&1' _ "$out" "$seeds" "$each" {} ||
  status=1
for target in "${targets[@]}"; do
  echo "fuzz.sh: $target for $each s"
  cat "$out/$target.log"
done
[ "$status" -eq 0 ] || { echo "fuzz.sh: a target failed; its output is above" >&2; exit 1; }
