// procbench: processor throughput of every rank of an MPI job.
#include "check_walk.h"
#include "effective_frequency_kernel.h"
#include "float_streaming_kernel.h"
#include "integer_streaming_kernel.h"
#include "logic_streaming_kernel.h"
#include "phase_reports.h"
#include "phase_timing.h"
#include "rank_checks.h"
#include "procbench_texts.h"
#include "report_lines.h"
#include "shut_down.h"
#include "start_up.h"
#include "worker_exchange.h"

using namespace frame;
namespace texts = procbench_texts;

namespace {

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

const WorkloadBinding effective_frequency{
    .texts = texts::effective_frequency,
    .single = nullptr,
    .worker = {start3, end3, spent3, results3},
    .received = {results3_temp, spent3_temp},
    .names = nullptr,
    .totals = {results_overall3, nullptr, results_mean3},
};

const WorkloadBinding float_streaming{
    .texts = texts::float_streaming,
    .single = &float_single,
    .worker = {start0, end0, spent0, results0},
    .received = {results0_temp, spent0_temp},
    .names = &procname0_temp,
    .totals = {results_overall0, &results_f, results_mean0},
};

const WorkloadBinding integer_streaming{
    .texts = texts::integer_streaming,
    .single = &integer_single,
    .worker = {start1, end1, spent1, results1},
    .received = {results1_temp, spent1_temp},
    .names = &procname1_temp,
    .totals = {results_overall1, &results_f1, results_mean1},
};

const WorkloadBinding logic_streaming{
    .texts = texts::logic_streaming,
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

// Rank 0's section of a workload that only the workers run.
void report_workers_only(const WorkloadBinding& w) {
  if (nproc == 1) return;
  text_lines({w.texts.title});
  collect_and_report(w);
  empty_lines(w.texts.empty_lines_after_summary);
}

// Rank 0's section of a streaming workload: its single phase, then the workers' multi phase.
template <class Kernel>
void report_streaming(const WorkloadBinding& w, Kernel kernel) {
  empty_lines(w.texts.empty_lines_before);
  text_lines({w.texts.title, texts::single_phase_heading});
  run_single_phase(w, kernel);
  report_single_phase(w);
  if (nproc == 1) return;
  text_lines({"", texts::multi_phase_heading});
  collect_and_report(w);
  empty_lines(w.texts.empty_lines_after_summary);
}

// Rank 0's run and report in the order texts::program.report_order names, written out
// step by step as the run sequence.
void report() {
  report_workers_only(effective_frequency);
  report_streaming(float_streaming, [] { float_streaming_kernel(nproc); });
  report_streaming(integer_streaming, [] { integer_streaming_kernel(nproc); });
  report_streaming(logic_streaming, [] { logic_streaming_kernel(); });
}

void keep(WorkloadCheck& slot, const WorkloadCheckResult& result) {
  slot.ran = 1;
  slot.has_digest = result.digest.has_value();
  slot.digest = result.digest.value_or(0);
  slot.has_answer = result.wrong_values.has_value();
  slot.wrong_values = result.wrong_values.value_or(0);
  slot.walk_version = result.walk_version;
}

// After all timing: the check walk of each workload this rank ran.
void check_this_rank(RankChecks& checks) {
  append_word(checks.math_library, library_file("libm.so.6", "exp"));
  append_word(checks.math_library, library_file("libquadmath.so.0", "powq"));
  if (effective_frequency_ran)
    keep(check_of(checks, texts::effective_frequency), effective_frequency_check());
  if (kept_float_table) keep(check_of(checks, texts::float_streaming), float_streaming_check());
  if (kept_integer_table)
    keep(check_of(checks, texts::integer_streaming), integer_streaming_check());
  if (kept_logic_table)
    keep(check_of(checks, texts::logic_streaming), logic_streaming_check(kept_logic_table));
}

}  // namespace

int main(int argc, char** argv) {
  start_up(argc, argv, texts::program);
  if (iproc == 0)
    report();
  else
    run_workers();
  return shut_down(check_this_rank);
}
