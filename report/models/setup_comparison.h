// The set-ups of compare's two sides, from their runs' records: what differs between A and B
// (MPI library, program version, build, compiler, CPU model, binding), and which runs' ranks
// were unbound or shared CPUs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"
#include "run_setup.h"

namespace benchreport {

// One side's set-up over its runs that have a record.
struct SideSetUp {
  std::size_t with_record = 0, without_record = 0;  // runs
  std::size_t unbound = 0, sharing_cpus = 0;        // runs with a record whose ranks were so
  // Per aspect (in all_aspects' order), its values in the order of the first run with each; the
  // version of every run, the others of the runs with a record.
  std::array<std::vector<std::string>, all_aspects.size()> values;
};

// An aspect whose values on A differ from those on B.
struct SetUpDifference {
  Aspect aspect = Aspect::binding;
  std::vector<std::string> a, b;
};

struct SetUpComparison {
  SideSetUp a, b;
  // In all_aspects' order: the program version from every run's banner; the others only when
  // both sides have a run with a record.
  std::vector<SetUpDifference> differences;
};

// Nothing when no run of either side has a record and the sides' versions are the same.
std::optional<SetUpComparison> compare_set_ups(const std::vector<const ResultFile*>& a,
                                               const std::vector<const ResultFile*>& b);

}  // namespace benchreport
