// Rank 0's report of each phase: its own single phase, each worker's lines as they arrive, and
// the summary over all workers.
#pragma once

#include "workload_binding.h"

namespace frame {

// The elapsed and rate lines of rank 0's single phase (and its MB/sec line), then an empty line.
void report_single_phase(const WorkloadBinding& w);

// Worker r's elapsed and rate lines (and MB/sec line), console then file.
void report_worker(const WorkloadBinding& w, int r);

// The overall, improvement and average lines after the last worker.
void report_summary(const WorkloadBinding& w);

// Takes the workload's messages worker by worker in rank order, printing each worker's lines as
// they arrive, then the summary.
void collect_and_report(const WorkloadBinding& w);

}  // namespace frame
