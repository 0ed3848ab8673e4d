// What the report page shows, as the other commands' models: the runs of each group with their
// set-up and chart, the summary, the hosts' health, the comparison of two sets of runs, and each
// workload's history where one is given. The page computes none of it itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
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

// A row of the comparison that the overview names: where it stands and its verdict.
struct OverviewRow {
  std::string pair;  // "membench with 16 ranks", "membench, 16 against 32 ranks"
  std::string workload, series;
  double ratio = 0;  // B/A of the medians
  Verdict verdict = Verdict::no_finite_values;
  std::size_t finite_a = 0, finite_b = 0;  // the runs with a finite value on each side
  std::string b = {};                      // with more than two sides, the later side's name
};

// A program whose hosts could not be judged, and why: too few runs, or no run names a host.
struct UnjudgedHosts {
  std::string program;
  std::size_t runs = 0, min_runs = 0;
  bool no_host = false;  // no run names a host; else fewer runs than min_runs
};

// What the page says first: its verdicts from the hosts' health and the comparison.
struct PageOverview {
  std::vector<std::pair<std::string, std::vector<std::string>>> flagged;  // per program its hosts
  std::vector<UnjudgedHosts> hosts_unjudged;
  bool compared = false;
  std::size_t tests = 0;              // the comparison's tests
  std::vector<OverviewRow> lower;     // B significantly below A (after Holm)
  std::vector<OverviewRow> higher;    // B significantly above A
  std::vector<OverviewRow> unjudged;  // too few runs, or no finite value on a side
  bool all_well() const {
    return flagged.empty() && hosts_unjudged.empty() && lower.empty() && unjudged.empty();
  }
};

struct ReportPage {
  PageOverview overview;                 // of the hosts and the comparison below
  std::vector<PageGroup> groups;         // of every run, A's and B's
  std::vector<GroupSummary> summary;     // of every run
  HostHealth hosts;                      // of every run, with the default options
  std::optional<Comparison> comparison;  // B (and each later side) against A, when B is given
  std::optional<History> history;        // none unless a history is given
};

// The page of the runs of A, and of B against A when B is not empty. Throws what compare_runs
// throws.
ReportPage report_page(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b);

// The same with each later side against the first (every pair with all_pairs), the sides named
// by `names`, one a side, or A, B, C, ... when it is empty. A later side without runs is left out.
ReportPage report_page(const std::vector<std::vector<ResultFile>>& sides,
                       const std::vector<std::string>& names = {}, bool all_pairs = false);

}  // namespace benchreport
