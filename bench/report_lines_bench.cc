// Rank 0's report of one workload for 4096 faked workers: the formatting and the file writing
// alone, with no MPI run and no receive (the console would only measure the terminal).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "membench_texts.h"
#include "report_lines.h"

namespace {

void worker_lines_for_4096_ranks(benchmark::State& state) {
  char name[] = "/tmp/kelvary-report-bench-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  unlink(name);
  const std::string file = std::string(name) + ".txt";
  frame::fout.create(file, ".txt");
  const report_texts::WorkloadTexts& low = membench_texts::low_speeds;
  for (auto _ : state) {
    for (int r = 1; r < 4096; ++r) {
      const std::string prefix = frame::worker_prefix(r, "node" + std::to_string(r / 4 + 1));
      frame::phase_lines(report_texts::file, prefix, low.worker_elapsed_label[report_texts::file],
                         0.6416 + r * 1e-6, 26149000.0 - r, low);
    }
  }
  state.SetItemsProcessed(state.iterations() * 4095);
  frame::fout.close_and_check(file);
  std::remove(file.c_str());
}
BENCHMARK(worker_lines_for_4096_ranks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
