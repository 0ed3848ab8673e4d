// Cost of each memory kernel's full run, beside a plain fill of 256 MiB of fresh memory.
#include <benchmark/benchmark.h>

#include <cstring>

#include "allocation_kernel.h"
#include "high_speeds_kernel.h"
#include "low_speeds_kernel.h"
#include "memory_checks.h"

namespace {

// Low and High keep their memory by design: few iterations keep the leak small.
constexpr int kept_memory_runs = 3;

void power_of_memory_allocation(benchmark::State& state) {
  for (auto _ : state) allocation_kernel();
  state.SetItemsProcessed(state.iterations() * memory_iterations);
}

void low_speeds(benchmark::State& state) {
  for (auto _ : state) low_speeds_kernel();
  state.SetItemsProcessed(state.iterations() * memory_iterations);
}

void high_speeds(benchmark::State& state) {
  for (auto _ : state) high_speeds_kernel();
  state.SetItemsProcessed(state.iterations() * memory_iterations);
}

// The physical limit for High: new memory, filled once, page faults included.
void plain_fill_of_fresh_256_mib(benchmark::State& state) {
  constexpr std::size_t bytes = memory_iterations * sizeof(memory_cell);
  for (auto _ : state) {
    char* block = new char[bytes];
    std::memset(block, 1, bytes);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    delete[] block;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The checks after all timing, over one kept array (and last cell): every cell read.
void high_speeds_check(benchmark::State& state) {
  volatile memory_cell sink = 0;
  const memory_cell* const array = high_speeds_run(sink);
  for (auto _ : state) benchmark::DoNotOptimize(high_speeds_wrong_cells(array));
  state.SetBytesProcessed(state.iterations() * memory_iterations * sizeof(memory_cell));
}

void low_speeds_check(benchmark::State& state) {
  volatile memory_cell sink = 0;
  const memory_cell* const last = low_speeds_run(sink);
  for (auto _ : state) benchmark::DoNotOptimize(low_speeds_wrong_cells(last));
}

}  // namespace

BENCHMARK(power_of_memory_allocation)->Unit(benchmark::kMillisecond);
BENCHMARK(low_speeds)->Unit(benchmark::kMillisecond)->Iterations(kept_memory_runs);
BENCHMARK(high_speeds)->Unit(benchmark::kMillisecond)->Iterations(kept_memory_runs);
BENCHMARK(plain_fill_of_fresh_256_mib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(high_speeds_check)->Unit(benchmark::kMillisecond);
BENCHMARK(low_speeds_check);

BENCHMARK_MAIN();
