// Cost per pass of each processor kernel variant, for the operands that change its work.
#include <benchmark/benchmark.h>

#include "check_walk.h"
#include "effective_frequency_kernel.h"
#include "float_streaming_kernel.h"
#include "integer_streaming_kernel.h"
#include "logic_streaming_kernel.h"

namespace {

constexpr std::uint64_t passes = 8192;  // two walks of the table

// Argument: the job size (single phase) or the worker's rank.
void float_streaming(benchmark::State& state, Variant variant) {
  for (auto _ : state)
    delete[] float_streaming_passes(variant, static_cast<int>(state.range(0)), passes + 1);
  state.SetItemsProcessed(state.iterations() * passes);
}

void integer_streaming(benchmark::State& state, Variant variant) {
  for (auto _ : state)
    delete[] integer_streaming_passes(variant, static_cast<int>(state.range(0)), passes + 1);
  state.SetItemsProcessed(state.iterations() * passes);
}

void logic_streaming(benchmark::State& state) {
  for (auto _ : state) delete[] logic_streaming_passes(passes + 1);
  state.SetItemsProcessed(state.iterations() * passes);
}

void effective_frequency(benchmark::State& state) {
  FormattingBuffers buffers;
  for (auto _ : state) effective_frequency_iterations_into(buffers, 1024);
  state.SetItemsProcessed(state.iterations() * 1024);
}

// The check walk after all timing, each workload's once.
void check_walk(benchmark::State& state, WorkloadCheckResult (*check)()) {
  for (auto _ : state) benchmark::DoNotOptimize(check());
}

void logic_streaming_check_of_a_table(benchmark::State& state) {
  const std::uint8_t* const table = logic_streaming_passes(4096);
  for (auto _ : state) benchmark::DoNotOptimize(logic_streaming_check(table));
}

}  // namespace

BENCHMARK_CAPTURE(float_streaming, single_phase, Variant::single_phase)->Arg(1)->Arg(4);
BENCHMARK_CAPTURE(float_streaming, worker, Variant::worker)->Arg(1)->Arg(5)->Arg(10)->Arg(11);
BENCHMARK_CAPTURE(integer_streaming, single_phase, Variant::single_phase)->Arg(1)->Arg(4);
BENCHMARK_CAPTURE(integer_streaming, worker, Variant::worker)->Arg(1)->Arg(5)->Arg(10)->Arg(11);
BENCHMARK(logic_streaming);
BENCHMARK(effective_frequency);

BENCHMARK_CAPTURE(check_walk, float_streaming, float_streaming_check)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(check_walk, integer_streaming, integer_streaming_check)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(check_walk, effective_frequency,
                  static_cast<WorkloadCheckResult (*)()>(effective_frequency_check))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(logic_streaming_check_of_a_table)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
