// benchreport's cost: reading result files (per MB and per file), and the summary of many runs
// computed and rendered as text.
// Inputs are made by the tests' own templates, so no run of the programs is needed.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
