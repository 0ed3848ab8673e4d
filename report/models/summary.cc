#include "summary.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "run_groups.h"
#include "run_statistics.h"

namespace benchreport {

namespace {

Range range_of(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return {*lo, median(v), *hi};
}

std::vector<SeriesSummary> series_of(const Group& group, const std::string& title) {
  std::vector<SeriesSummary> out;
  for (const Series& s : all_series) {
    const Values v = values_of(group.files, title, s);
    if (v.runs() == 0) continue;
    SeriesSummary summary{
        .name = s.name, .runs = v.runs(), .not_finite = v.not_finite, .finite = std::nullopt};
    if (!v.finite.empty()) summary.finite = range_of(v.finite);
    out.push_back(summary);
  }
  return out;
}

// The workers of one run's workload below straggler_share of their median worker.
void add_stragglers(const ResultFile& file, const WorkloadFigures& w,
                    std::vector<Straggler>& stragglers) {
  const double typical = median_worker_rate(w);
  if (std::isnan(typical)) return;
  for (const WorkerFigures& worker : w.workers) {
    const double rate = worker.figures.rate.value;
    if (!std::isfinite(rate) || !(rate < straggler_share * typical)) continue;
    stragglers.push_back({.rank = worker.rank,
                          .host = worker.host,
                          .rate = rate,
                          .median_worker = typical,
                          .path = file.path,
                          .share = rate / typical});
  }
}

// Each worker rank's spread across the runs, and the stragglers of every run.
void add_workers(const Group& group, WorkloadSummary& summary) {
  std::map<int, std::vector<double>> by_rank;
  for (const ResultFile* f : group.files)
    for (const WorkloadFigures& w : f->workloads) {
      if (w.title != summary.title || w.workers.empty()) continue;
      for (const WorkerFigures& worker : w.workers)
        if (std::isfinite(worker.figures.rate.value))
          by_rank[worker.rank].push_back(worker.figures.rate.value);
      add_stragglers(*f, w, summary.stragglers);
    }
  for (const auto& [rank, rates] : by_rank) {
    const Range r = range_of(rates);
    summary.worker_ranks.push_back({rank, r, r.median > 0 ? (r.max - r.min) / r.median : 0});
  }
}

}  // namespace

std::vector<GroupSummary> summarize(const std::vector<ResultFile>& files) {
  std::vector<GroupSummary> groups;
  for (const Group& group : groups_of(files)) {
    GroupSummary g{.program = group.program,
                   .version = group.version,
                   .ranks = group.ranks,
                   .build = group.build,
                   .runs = group.files.size(),
                   .workloads = {}};
    for (const WorkloadFigures* kind : workload_kinds(group.files)) {
      WorkloadSummary w{.title = kind->title,
                        .unit = kind->unit,
                        .printed_unit = kind->printed_unit,
                        .printed_scale = kind->printed_scale,
                        .series = series_of(group, kind->title),
                        .worker_ranks = {},
                        .stragglers = {},
                        .straggler_share = straggler_share};
      add_workers(group, w);
      g.workloads.push_back(std::move(w));
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace benchreport
