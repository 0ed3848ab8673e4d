// Rank 0's figures at full precision, kept as they come for the run record: the report prints
// them at six digits, and the receive buffers hold only the last worker's.
#pragma once

#include <optional>
#include <vector>

#include "report_texts.h"

namespace frame {

struct PhaseFigures {
  int rank;  // 0 for rank 0's single phase
  double seconds;
  double rate;
};

struct WorkloadFigures {
  const report_texts::WorkloadTexts* texts;
  std::optional<PhaseFigures> single_phase;
  std::vector<PhaseFigures> workers;  // in the order rank 0 received them
};

// Rank 0's single phase of the workload, as its globals hold it once timed.
void keep_single_phase(const report_texts::WorkloadTexts& w, double seconds, double rate);

// Worker rank's seconds and rate of the workload, as rank 0 received them.
void keep_worker_figures(const report_texts::WorkloadTexts& w, int rank, double seconds,
                         double rate);

// Everything kept for the workload; empty figures when nothing was.
WorkloadFigures kept_figures(const report_texts::WorkloadTexts& w);

}  // namespace frame
