// procbench: processor throughput of every rank of an MPI job.
#include "effective_frequency_kernel.h"
#include "float_streaming_kernel.h"
#include "integer_streaming_kernel.h"
#include "logic_streaming_kernel.h"
#include "pass_counts.h"
#include "phase_timing.h"
#include "shutdown.h"
#include "start_up.h"
#include "worker_exchange.h"

using namespace frame;

namespace {

const ProgramProfile procbench{
    .name = "procbench",
    .result_file_format = "results_processors_lite_netbsd_sparc64_clusters @ %s time %s @ %s.txt",
    .title =
        "Quorvane :: Kelvary Benchmark MultiProcessor Lite for NetBSD Clusters on Sparc 64 bit "
        "system 2022.02.17.",
    .banner_empty_lines = 2,
    .path_capacity = 2048,
    .empty_line_before_path = true,
};

// Slot 0: "Float Streaming.", 1: "Integer Streaming.", 2: "Logic Streaming.", 3: "Effective
// Frequency."
DoubleRankTable start0, end0, spent0, results0, results0_temp, spent0_temp;
DoubleRankTable start1, end1, spent1, results1, results1_temp, spent1_temp;
DoubleRankTable start2, end2, spent2, results2, results2_temp, spent2_temp;
DoubleRankTable start3, end3, spent3, results3, results3_temp, spent3_temp;
double start_single, end_single, spent_single, result_single;
double start_single1, end_single1, spent_single1, result_single1;
double start_single2, end_single2, spent_single2, result_single2;
double results_overall0, results_overall1, results_overall2, results_overall3;
double results_f, results_f1, results_f2;
double results_mean0, results_mean1, results_mean2, results_mean3;

const SinglePhaseGlobals float_single{start_single, end_single, spent_single, result_single};
const SinglePhaseGlobals integer_single{start_single1, end_single1, spent_single1, result_single1};
const SinglePhaseGlobals logic_single{start_single2, end_single2, spent_single2, result_single2};

constexpr const char* millions = " Millions Executions/sec.";

const Workload effective_frequency{
    .title = "Effective Frequency.",
    .memory_needed = "16 bytes at a time",
    .numerator = rate_numerator,
    .texts = {.unit = " Giga Executions/sec.",
              .average_unit = " Giga Executions/sec.",
              .summary_step = 1000.0,
              .overall_label = "Overall, Effective Frequency was: "},
    .single = nullptr,
    .worker = {start3, end3, spent3, results3},
    .received = {results3_temp, spent3_temp},
    .names = nullptr,
    .totals = {results_overall3, nullptr, results_mean3},
};

const Workload float_streaming{
    .title = "Float Streaming.",
    .memory_needed = "65536 bytes for its table",
    .numerator = rate_numerator,
    .texts = {.unit = millions, .average_unit = millions},
    .single = &float_single,
    .worker = {start0, end0, spent0, results0},
    .received = {results0_temp, spent0_temp},
    .names = &procname0_temp,
    .totals = {results_overall0, &results_f, results_mean0},
};

const Workload integer_streaming{
    .title = "Integer Streaming.",
    .memory_needed = "65536 bytes for its table",
    .numerator = rate_numerator,
    .texts = {.unit = millions, .average_unit = millions},
    .single = &integer_single,
    .worker = {start1, end1, spent1, results1},
    .received = {results1_temp, spent1_temp},
    .names = &procname1_temp,
    .totals = {results_overall1, &results_f1, results_mean1},
};

const Workload logic_streaming{
    .title = "Logic Streaming.",
    .memory_needed = "4096 bytes for its table",
    .numerator = rate_numerator,
    .texts = {.unit = millions, .average_unit = millions},
    .single = &logic_single,
    .worker = {start2, end2, spent2, results2},
    .received = {results2_temp, spent2_temp},
    .names = &procname2_temp,
    .totals = {results_overall2, &results_f2, results_mean2},
};

void run_workers() {
  run_worker(effective_frequency, [] { effective_frequency_kernel(); });
  run_worker(float_streaming, [] { float_streaming_worker_kernel(iproc); });
  run_worker(integer_streaming, [] { integer_streaming_worker_kernel(iproc); });
  run_worker(logic_streaming, [] { logic_streaming_kernel(); });
}

// A streaming workload on rank 0: its single phase, then the workers' multi phase.
template <class Kernel>
void report_streaming(const Workload& w, Kernel kernel) {
  text_lines({w.title, "Force to be single thread."});
  run_single_phase(w, kernel);
  report_single_phase(w);
  if (nproc == 1) return;
  text_lines({"", "Multi-Thread Enabled:"});
  collect_and_report(w);
}

void report() {
  if (nproc > 1) {
    text_lines({"Effective Frequency."});
    collect_and_report(effective_frequency);
    text_lines({""});
  }
  text_lines({""});
  report_streaming(float_streaming, [] { float_streaming_kernel(nproc); });
  text_lines({"", ""});
  report_streaming(integer_streaming, [] { integer_streaming_kernel(nproc); });
  if (nproc > 1) text_lines({""});
  text_lines({""});
  report_streaming(logic_streaming, [] { logic_streaming_kernel(); });
}

}  // namespace

int main(int argc, char** argv) {
  start_up(argc, argv, procbench);
  if (iproc == 0)
    report();
  else
    run_workers();
  return shut_down();
}
