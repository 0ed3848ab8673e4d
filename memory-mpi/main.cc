// membench: heap allocator and memory fill throughput of every rank of an MPI job.
#include "allocation_kernel.h"
#include "high_speeds_kernel.h"
#include "low_speeds_kernel.h"
#include "memory_checks.h"
#include "membench_texts.h"
#include "phase_reports.h"
#include "phase_timing.h"
#include "rank_checks.h"
#include "report_lines.h"
#include "shut_down.h"
#include "start_up.h"
#include "worker_exchange.h"

using namespace frame;
namespace texts = membench_texts;

namespace {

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

const WorkloadBinding power_of_allocation{
    .texts = texts::power_of_allocation,
    .single = &power_single,
    .worker = {start3, end3, spent3, results3},
    .received = {results3_temp, spent3_temp},
    .names = &procname0_temp,
    .totals = {results_overall3, &results_f3, results_mean},
};

const WorkloadBinding low_speeds{
    .texts = texts::low_speeds,
    .single = &low_single,
    .worker = {start1, end1, spent1, results1},
    .received = {results1_temp, spent1_temp},
    .names = &procname1_temp,
    .totals = {results_overall, nullptr, results_mean1},
};

const WorkloadBinding high_speeds{
    .texts = texts::high_speeds,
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

// A workload's multi-phase section on rank 0.
void report_multi_phase(const WorkloadBinding& w) {
  text_lines({texts::multi_phase_heading, "", w.texts.title});
  collect_and_report(w);
  empty_lines(w.texts.empty_lines_after_summary);
}

// Rank 0's run and report in the order texts::program.report_order names, written out
// step by step as the run sequence.
void report() {
  text_lines({texts::single_phase_heading, "", power_of_allocation.texts.title});
  run_single_phase(power_of_allocation, allocation_kernel);
  report_single_phase(power_of_allocation);

  // The title follows the timed run here.
  run_single_phase(low_speeds, low_speeds_kernel);
  text_lines({low_speeds.texts.title});
  report_single_phase(low_speeds);

  run_single_phase(high_speeds, high_speeds_kernel);
  text_lines({high_speeds.texts.title});
  report_single_phase(high_speeds);
  empty_lines(1);

  if (nproc <= 1) return;
  report_multi_phase(power_of_allocation);
  report_multi_phase(low_speeds);
  report_multi_phase(high_speeds);
}

void keep_answer(WorkloadCheck& slot, std::uint8_t walk_version, std::uint64_t wrong_values) {
  slot.ran = 1;
  slot.has_answer = 1;
  slot.walk_version = walk_version;
  slot.wrong_values = wrong_values;
}

// After all timing: the kept cells against their known answers. Power of Memory Allocation
// keeps nothing, so it is not checked.
void check_this_rank(RankChecks& checks) {
  if (kept_high_speeds_array)
    keep_answer(check_of(checks, texts::high_speeds), high_speeds_walk_version,
                high_speeds_wrong_cells(kept_high_speeds_array));
  if (kept_low_speeds_cell)
    keep_answer(check_of(checks, texts::low_speeds), low_speeds_walk_version,
                low_speeds_wrong_cells(kept_low_speeds_cell));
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
