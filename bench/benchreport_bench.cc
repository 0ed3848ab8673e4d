// benchreport's cost: reading result files (per MB and per file), the summary of many runs
// computed and rendered as text, and compare of several sides.
// Inputs are made by the tests' own templates, so no run of the programs is needed.
#include <benchmark/benchmark.h>

#include "comparison.h"
#include "result_parser.h"
#include "summary.h"
#include "support/synthetic_files.h"
#include "text_renderer.h"

namespace {

using namespace test_support;

std::string run_text(int ranks, int run) {
  const HostOfRank hosts = [](int r) { return "node" + std::to_string(r / 4 + 1); };
  return synthetic_result_file(
      membench, ranks,
      [=](int w, int r) { return 16777216.0 / ((60.0 + w + (r + run) % 7) * 1e6); }, hosts);
}

void parse(benchmark::State& state) {
  const std::string text = run_text(static_cast<int>(state.range(0)), 0);
  const std::string name = synthetic_file_name(membench, "node1");
  for (auto _ : state) benchmark::DoNotOptimize(benchreport::parse_result_file(name, text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["bytes_per_file"] = static_cast<double>(text.size());
}
BENCHMARK(parse)->Arg(2)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

// Reading, summarising and rendering files of 256 ranks: the parse, the statistics and the text
// together.
void summary_of_files(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  std::vector<std::string> texts;
  for (int i = 0; i < files; ++i) texts.push_back(run_text(256, i));
  const std::string name = synthetic_file_name(membench, "node1");
  for (auto _ : state) {
    std::vector<benchreport::ResultFile> parsed;
    for (const std::string& t : texts) parsed.push_back(benchreport::parse_result_file(name, t));
    benchmark::DoNotOptimize(benchreport::to_text(benchreport::summarize(parsed)));
  }
  state.counters["files"] = files;
}
BENCHMARK(summary_of_files)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// compare of 5 sides of 20 runs of 256 ranks, each later side against the first (4 pairs, 24
// tests), computed and rendered as text; the files parsed before.
void compare_sides(benchmark::State& state) {
  const int sides = static_cast<int>(state.range(0)), runs = 20;
  const std::string name = synthetic_file_name(membench, "node1");
  std::vector<std::vector<benchreport::ResultFile>> parsed(static_cast<std::size_t>(sides));
  std::vector<std::string> names;
  for (int s = 0; s < sides; ++s) {
    names.push_back(std::string(1, char('A' + s)));
    for (int i = 0; i < runs; ++i)
      parsed[static_cast<std::size_t>(s)].push_back(
          benchreport::parse_result_file(name, run_text(256, s * runs + i)));
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(benchreport::to_text(benchreport::compare_sides(parsed, names)));
  state.counters["runs"] = sides * runs;
}
BENCHMARK(compare_sides)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
