// A small program on the run frame with trivial kernels: the frame's behaviour
// in well under a second per run.
#include "phase_reports.h"
#include "phase_timing.h"
#include "report_lines.h"
#include "shut_down.h"
#include "start_up.h"
#include "worker_exchange.h"

using namespace frame;
using report_texts::ProgramTexts;
using report_texts::WorkloadTexts;

namespace {

// The trivial kernel's loop, which both workloads run.
constexpr int trivial_iterations = 1000;

// With single_phase and per_worker_lines both false, the report shows this workload only as an
// overall sum and a mean. A single worker's rate of 134217728 is printed as 0.134218 Giga Ops/sec.
const WorkloadTexts counted_texts{
    .title = "Counted Workload.",
    .what = "counting",
    .unit = " Giga Ops/sec.",
    .average_unit = " Giga Ops/sec.",
    .summary_step = 1000.0,
    .overall_label = "Overall, Counted was: ",
    .single_phase = false,
    .per_worker_lines = false,
    .memory_needed = "nothing",
    .iterations = trivial_iterations,
};

// In the two-text fields the console's text comes first and the file's second. With mb_factor 32,
// a rate of 268435456 is reported as 268435456 * 32 / 1048576 = 8192 MB/sec.
const WorkloadTexts timed_texts{
    .title = "Timed Workload.",
    .what = "timing",
    .unit = " Millions Ops/sec.",
    .average_unit = {" Millions console Ops/sec.", " Millions file Ops/sec."},
    .mb_factor = 32.0,
    .worker_elapsed_label = {"The system spent: ", "The spent: "},
    .memory_needed = "nothing",
    .iterations = trivial_iterations,
};

const WorkloadTexts* const workloads[] = {&counted_texts, &timed_texts};

// A phase's rate is rate_numerator over its seconds: 134217728 / 0.5 s = 268435456.
const ProgramTexts fixture{
    .name = "fixture",
    .file_name_prefix = "fixture-results @ ",
    .title = {"Fixture console title.", "Fixture  file title."},
    .banner_empty_lines = 3,
    .path_capacity = 64,  // shorter than any test's path
    .empty_line_before_path = true,
    .rate_numerator = 134217728.0,
    .report_order = report_texts::ReportOrder::workload_by_workload,
    .measures = "the frame",
    .run_time = "Well under a second.",
    .workloads = workloads,
};

// The tables ending in 0 belong to the timed workload, those ending in 3 to the counted one.
DoubleRankTable start0, end0, spent0, results0, results0_temp, spent0_temp;
DoubleRankTable start3, end3, spent3, results3, results3_temp, spent3_temp;
double start_single, end_single, spent_single, result_single;
double results_overall0, results_overall3, results_f, results_mean0, results_mean3;
const SinglePhaseGlobals timed_single{start_single, end_single, spent_single, result_single};

// The null single matches single_phase = false in the texts. With names null, rank 0 receives just
// two DOUBLE tables from each worker here.
const WorkloadBinding counted{
    .texts = counted_texts,
    .single = nullptr,
    .worker = {start3, end3, spent3, results3},
    .received = {results3_temp, spent3_temp},
    .names = nullptr,
    .totals = {results_overall3, nullptr, results_mean3},
};

const WorkloadBinding timed{
    .texts = timed_texts,
    .single = &timed_single,
    .worker = {start0, end0, spent0, results0},
    .received = {results0_temp, spent0_temp},
    .names = &procname0_temp,
    .totals = {results_overall0, &results_f, results_mean0},
};

void trivial_kernel() {
  // volatile keeps the compiler from removing a loop whose result nobody reads.
  volatile int work = 0;
  for (int i = 0; i < trivial_iterations; ++i) work = work + i;
}

}  // namespace

int main(int argc, char** argv) {
  start_up(argc, argv, fixture);
  if (iproc == 0) {
    // A lone rank has no workers to collect from, so it reports just the timed single phase.
    if (nproc > 1) {
      text_lines({"Counted Workload."});
      collect_and_report(counted);
    }
    text_lines({"", "Timed Workload."});
    run_single_phase(timed, trivial_kernel);
    report_single_phase(timed);
    if (nproc > 1) {
      text_lines({"Multi-Thread Enabled:"});
      collect_and_report(timed);
    }
  } else {
    // Same order as rank 0 collects: every message has tag 0, so only the sending order tells the
    // two workloads apart.
    run_worker(counted, trivial_kernel);
    run_worker(timed, trivial_kernel);
  }
  return shut_down();
}
