// One workload as the frame times, exchanges and reports it. Each program
// describes its workloads with these, pointing at its own globals.
#pragma once

#include "rank_tables.h"
#include "report_lines.h"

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

// How the workload's rates read in the report.
struct RateTexts {
  StreamText unit;            // after every rate except the average
  StreamText average_unit;    // after the average
  double summary_step = 1.0;  // the sum and the mean are divided once more by this
  double mb_factor = 0.0;     // bytes per operation for the MB/sec lines; 0 prints none
  StreamText worker_elapsed_label = "The system spent: ";
  StreamText overall_label = "Overall, It was: ";
};

struct Workload {
  const char* title;
  const char* memory_needed;  // told when an allocation of the workload fails
  double numerator;           // a rate is this over the elapsed seconds
  RateTexts texts;
  const SinglePhaseGlobals* single;  // null: no single phase and no improvement line
  WorkerTables worker;
  ReceivedTables received;
  // Workers of a workload without a name table send only their rate and elapsed
  // tables, leave iprocs alone and get no lines of their own.
  NameTable* names;
  MultiPhaseTotals totals;
};

inline constexpr double rate_scale = 1000000.0;

}  // namespace frame
