// Result files made by the tests themselves, for the inputs a test needs and no run gives
// (thousands of ranks, chosen rates): the programs' layout from the tests' own line templates,
// every figure computed as the programs compute it, so that the file's arithmetic holds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/program_reports.h"

namespace test_support {

// Seconds of one run of a workload: rank 0's single phase (rank 0) or a worker's.
using SecondsOf = std::function<double(int workload, int rank)>;

// The doubles of one phase, as the program had them before printing them.
struct PhaseDoubles {
  double seconds = 0, rate = 0;
};

// One workload of the report with its doubles: rank 0's single phase, and each worker's (workers
// send theirs also for a workload without lines per worker).
struct WorkloadDoubles {
  std::string title;
  std::optional<PhaseDoubles> single_phase;
  std::vector<PhaseDoubles> workers;  // ranks 1, 2, ...
};

// A run's file text and the doubles its figures print: what its run record holds.
struct SyntheticRun {
  std::string text;
  std::vector<WorkloadDoubles> workloads;  // those the report prints, in its order
};

// A run of the program with that many ranks.
SyntheticRun synthetic_run(const ProgramFacts& program, int ranks, const SecondsOf& seconds,
                           const HostOfRank& host_of_rank);

// The file text of such a run.
std::string synthetic_result_file(const ProgramFacts& program, int ranks, const SecondsOf& seconds,
                                  const HostOfRank& host_of_rank);

// The file name a run on rank 0's host would give its file (zone UTC).
std::string synthetic_file_name(const ProgramFacts& program, const std::string& host,
                                int second = 0);

}  // namespace test_support
