// What the report page shows, as the other commands' models: the runs of each group with their
// set-up and chart, the summary, the hosts' health, the comparison of two sets of runs, and each
// workload's history where one is given. The page computes none of it itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chart_model.h"
#include "comparison.h"
#include "history.h"
#include "host_health.h"
#include "result_file.h"
#include "summary.h"

namespace benchreport {

// One run as the page lists it: its file, its start, rank 0's host and, from its record, what it
// ran with (none without a record); its chart.
struct PageRun {
  std::string path, start, host;
  std::optional<std::string> mpi_library, cpu_model, binding;
  ChartModel chart;
};

// The runs of one program, version, rank count and build, named as every output names them.
struct PageGroup {
  std::string name;
  std::vector<PageRun> runs;  // in the order given
};

struct ReportPage {
  std::vector<PageGroup> groups;         // of every run, A's and B's
  std::vector<GroupSummary> summary;     // of every run
  HostHealth hosts;                      // of every run, with the default options
  std::optional<Comparison> comparison;  // B against A, when B is given
  std::optional<History> history;        // none unless a history is given
};

// The page of the runs of A, and of B against A when B is not empty. Throws what compare_runs
// throws.
ReportPage report_page(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b);

}  // namespace benchreport
