// Result files made by the tests themselves, for the inputs a test needs and no run gives
// (thousands of ranks, chosen rates): the programs' layout from the tests' own line templates,
// every figure computed as the programs compute it, so that the file's arithmetic holds.
#pragma once

#include <functional>
#include <string>

#include "support/program_reports.h"

namespace test_support {

// Seconds of one run of a workload: rank 0's single phase (rank 0) or a worker's.
using SecondsOf = std::function<double(int workload, int rank)>;

// The file text of a run of the program with that many ranks.
std::string synthetic_result_file(const ProgramFacts& program, int ranks, const SecondsOf& seconds,
                                  const HostOfRank& host_of_rank);

// The file name a run on rank 0's host would give its file (zone UTC).
std::string synthetic_file_name(const ProgramFacts& program, const std::string& host,
                                int second = 0);

}  // namespace test_support
