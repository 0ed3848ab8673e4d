// "Logic Streaming."'s shipped kernel beside a plain loop of the same operations at the
// shipped count: the kernel's volatile table and hidden conversion should cost next to
// nothing. Built with GCC: clang folds the plain loop's comparison, which is always true.
// Run each on a core of its own, e.g. taskset -c 2 bench/logic_streaming_bench.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>

#include "logic_streaming_kernel.h"
#include "pass_counts.h"

namespace {

// The specified pass written plainly: the volatile index, the complement, the unsigned
// conversion, the comparison and a byte store into a table that escapes.
[[gnu::noinline]] void plain_logic_passes() {
  volatile std::uint64_t table_index = 0;
  auto* const table = new std::uint8_t[4096];
  for (std::uint64_t c = 1; c < streaming_pass_limit; ++c) {
    table_index = c <= 4096 ? c - 1 : (c - 1) & 0xFFF;
    const double x = static_cast<double>(~c);
    table[table_index] = x < DBL_MAX;
  }
  benchmark::DoNotOptimize(table);
  benchmark::ClobberMemory();
  delete[] table;
}

void shipped_kernel(benchmark::State& state) {
  for (auto _ : state) logic_streaming_kernel();  // leaks its 4 KiB table, as shipped
  state.SetItemsProcessed(state.iterations() * (streaming_pass_limit - 1));
}

void plain_loop(benchmark::State& state) {
  for (auto _ : state) plain_logic_passes();
  state.SetItemsProcessed(state.iterations() * (streaming_pass_limit - 1));
}

}  // namespace

BENCHMARK(shipped_kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_loop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
