// The summary of repeated runs: per group of runs (one program, version, rank count and build)
// and workload,
// the minimum, median and maximum of each series, each worker rank's spread across the runs,
// and the stragglers. Rates are in the workload's base unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"
#include "run_groups.h"

namespace benchreport {

// The minimum, median and maximum of some values.
struct Range {
  double min = 0, median = 0, max = 0;
};

// One series (single phase, overall or mean) across the group's runs that have it.
struct SeriesSummary {
  std::string name;  // "single phase", "overall" or "mean"
  std::size_t runs = 0, not_finite = 0;
  std::optional<Range> finite;  // of the finite values; none when no run has one
};

// One worker rank's finite rates across the runs; spread is (max - min) / median, 0 when the
// median is not above 0.
struct RankSpread {
  int rank = 0;
  Range rates;
  double spread = 0;
};

// A worker below straggler_share of its run's median worker; share is its rate over that.
struct Straggler {
  int rank = 0;
  std::string host;
  double rate = 0, median_worker = 0;
  std::string path;  // of its run's file
  double share = 0;
};

// One workload across the group's runs: its name and units as the first run with it gives
// them.
struct WorkloadSummary {
  std::string title, unit, printed_unit;
  double printed_scale = 1;           // a rate divided by it is the number as the files print it
  std::vector<SeriesSummary> series;  // only those some run has
  // Both empty when no run has a worker with a finite rate.
  std::vector<RankSpread> worker_ranks;  // by rank
  std::vector<Straggler> stragglers;     // in the order of the files and their workers
  // The share of its run's median worker below which a worker is a straggler.
  double straggler_share = 0;
};

// The runs of one program and version with one number of ranks, of one build.
struct GroupSummary {
  std::string program, version;
  int ranks = 0;
  GroupBuild build;
  std::size_t runs = 0;
  std::vector<WorkloadSummary> workloads;  // in the order of the first file that has each
};

// The groups in the order of their first file.
std::vector<GroupSummary> summarize(const std::vector<ResultFile>& files);

}  // namespace benchreport
