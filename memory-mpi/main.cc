// membench: heap allocator and memory fill throughput of every rank of an MPI job.
#include "memory_kernels.h"
#include "phase_timing.h"
#include "shutdown.h"
#include "start_up.h"
#include "worker_exchange.h"

using namespace frame;

namespace {

const ProgramProfile membench{
    .name = "membench",
    .result_file_format = "results_memory_lite_netbsd_sparc64_clusters %s time %s @ %s.txt",
    .title = {"Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD Clusters on "
              "Sparc 64 bit system 2022.02.17.",
              "Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD  Clusters on "
              "Sparc 64bit system 2022.02.17."},
    .banner_empty_lines = 3,
    .path_capacity = 4096,
    .empty_line_before_path = false,
};

// Slot 3: "Power of Memory Allocation.", 1: "Low speeds:", 0: "High speeds:".
DoubleRankTable start0, end0, spent0, results0, results0_temp, spent0_temp;
DoubleRankTable start1, end1, spent1, results1, results1_temp, spent1_temp;
DoubleRankTable start3, end3, spent3, results3, results3_temp, spent3_temp;
double start_single3, end_single3, spent_single3, result_single3;
double start_single, end_single, spent_single, result_single;
double start_single1, end_single1, spent_single1, result_single1;
double results_overall3, results_overall, results_overall0;
double results_f3;
double results_mean, results_mean1, results_mean0;

const SinglePhaseGlobals power_single{start_single3, end_single3, spent_single3, result_single3};
const SinglePhaseGlobals low_single{start_single, end_single, spent_single, result_single};
const SinglePhaseGlobals high_single{start_single1, end_single1, spent_single1, result_single1};

constexpr double memory_rate_numerator = 16777216.0;
constexpr const char* executions = " Millions Executions/sec.";
constexpr StreamText average_executions{" Millions Millions Executions/sec.",
                                        " Millions Allocations/sec."};

const Workload power_of_allocation{
    .title = "Power of Memory Allocation.",
    .memory_needed = "16 bytes at a time",
    .numerator = memory_rate_numerator,
    .texts = {.unit = " Millions Allocations/sec.",
              .average_unit = " Millions Allocations/sec.",
              .worker_elapsed_label = "This thread spent: ",
              .overall_label = "Overall, it was: "},
    .single = &power_single,
    .worker = {start3, end3, spent3, results3},
    .received = {results3_temp, spent3_temp},
    .names = &procname0_temp,
    .totals = {results_overall3, &results_f3, results_mean},
};

const Workload low_speeds{
    .title = "Low speeds:",
    .memory_needed =
        "16777216 blocks of 16 bytes that it keeps (268435456 bytes and the "
        "allocator's overhead)",
    .numerator = memory_rate_numerator,
    .texts = {.unit = executions,
              .average_unit = average_executions,
              .mb_factor = 32.0,
              .worker_elapsed_label = {"The system spent: ", "The spent: "}},
    .single = &low_single,
    .worker = {start1, end1, spent1, results1},
    .received = {results1_temp, spent1_temp},
    .names = &procname1_temp,
    .totals = {results_overall, nullptr, results_mean1},
};

const Workload high_speeds{
    .title = "High speeds:",
    .memory_needed = "one block of 268435456 bytes beside the blocks that \"Low speeds:\" keeps",
    .numerator = memory_rate_numerator,
    .texts = {.unit = executions, .average_unit = average_executions, .mb_factor = 16.0},
    .single = &high_single,
    .worker = {start0, end0, spent0, results0},
    .received = {results0_temp, spent0_temp},
    .names = &procname2_temp,
    .totals = {results_overall0, nullptr, results_mean0},
};

void run_workers() {
  run_worker(power_of_allocation, allocation_kernel);
  run_worker(low_speeds, low_speeds_kernel);
  run_worker(high_speeds, high_speeds_kernel);
}

void report() {
  text_lines({"Force to be single thread.", "", "Power of Memory Allocation."});
  run_single_phase(power_of_allocation, allocation_kernel);
  report_single_phase(power_of_allocation);

  run_single_phase(low_speeds, low_speeds_kernel);
  text_lines({"Low speeds:"});
  report_single_phase(low_speeds);

  run_single_phase(high_speeds, high_speeds_kernel);
  text_lines({"High speeds:"});
  report_single_phase(high_speeds);
  text_lines({""});

  if (nproc <= 1) return;
  text_lines({"Multi-Thread Enabled:", "", "Power of Memory Allocation."});
  collect_and_report(power_of_allocation);
  text_lines({""});

  text_lines({"", "Multi-Thread Enabled:", "", "Low speeds:"});
  collect_and_report(low_speeds);
  text_lines({""});

  text_lines({"", "Multi-Thread Enabled:", "", "High speeds:"});
  collect_and_report(high_speeds);
}

}  // namespace

int main(int argc, char** argv) {
  start_up(argc, argv, membench);
  if (iproc == 0)
    report();
  else
    run_workers();
  return shut_down();
}
