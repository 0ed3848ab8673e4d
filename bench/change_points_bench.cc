// The cost of finding change points in one figure's history, by its number of runs: unchanged,
// and with a step a third of the way in (binary segmentation then searches both pieces).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "change_points.h"

namespace {

// A reproducible history: a level of 1 (0.8 after `step`, when not 0) with about 5 % of noise.
std::vector<double> history(std::size_t runs, std::size_t step) {
  std::uint64_t state = 12345;
  std::vector<double> series;
  for (std::size_t i = 0; i < runs; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double uniform = static_cast<double>(state >> 11) * 0x1.0p-53;
    series.push_back((step != 0 && i >= step ? 0.8 : 1.0) * (0.95 + 0.1 * uniform));
  }
  return series;
}

void unchanged(benchmark::State& state) {
  const auto series = history(static_cast<std::size_t>(state.range(0)), 0);
  for (auto _ : state) benchmark::DoNotOptimize(benchreport::change_points(series));
}
BENCHMARK(unchanged)->Arg(20)->Arg(120)->Arg(1000)->Unit(benchmark::kMicrosecond);

void one_step(benchmark::State& state) {
  const auto runs = static_cast<std::size_t>(state.range(0));
  const auto series = history(runs, runs / 3);
  for (auto _ : state) benchmark::DoNotOptimize(benchreport::change_points(series));
}
BENCHMARK(one_step)->Arg(20)->Arg(120)->Arg(360)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
