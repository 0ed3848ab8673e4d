// A workload's texts bound to the program's globals that the frame times, exchanges and reports
// it in. Each program binds its own globals to its own table of texts.
#pragma once

#include "rank_tables.h"
#include "report_texts.h"

namespace frame {

// Rank 0's four numbers of a single-phase run.
struct SinglePhaseGlobals {
  double& start;
  double& end;
  double& spent;
  double& result;
};

// A worker fills only its own entry of each.
struct WorkerTables {
  DoubleRankTable& start;
  DoubleRankTable& end;
  DoubleRankTable& spent;
  DoubleRankTable& results;
};

// Rank 0's receive buffers for a worker's rate and elapsed tables.
struct ReceivedTables {
  DoubleRankTable& results;
  DoubleRankTable& spent;
};

// What rank 0 derives from the workers' rates.
struct MultiPhaseTotals {
  double& overall;
  double* improvement;  // null where the ratio has no global and is only printed
  double& mean;
};

struct WorkloadBinding {
  const report_texts::WorkloadTexts& texts;
  const SinglePhaseGlobals* single;  // null exactly when the texts have no single phase
  WorkerTables worker;
  ReceivedTables received;
  NameTable* names;  // null exactly when the texts have no lines per worker
  MultiPhaseTotals totals;
};

}  // namespace frame
