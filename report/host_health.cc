#include "host_health.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "run_groups.h"
#include "run_statistics.h"

namespace benchreport {

bool HostHealth::any_flagged() const {
  return std::any_of(programs.begin(), programs.end(),
                     [](const ProgramHosts& p) { return !p.flagged.empty(); });
}

namespace {

// One host's relative rates in one workload, gathered run by run.
struct Gathered {
  std::vector<double> relative;
  std::set<int> ranks;
  std::size_t runs = 0, runs_below = 0;
};

// Adds one run's workload: each host's ranks against the run's median worker.
void gather(const WorkloadFigures& w, std::map<std::string, Gathered>& by_host) {
  const double typical = median_worker_rate(w);
  if (std::isnan(typical)) return;
  std::map<std::string, std::vector<double>> in_this_run;
  for (const WorkerFigures& worker : w.workers) {
    const double rate = worker.figures.rate.value;
    if (!std::isfinite(rate) || !(typical > 0)) continue;
    in_this_run[worker.host].push_back(rate / typical);
    by_host[worker.host].ranks.insert(worker.rank);
  }
  for (auto& [host, relative] : in_this_run) {
    Gathered& h = by_host[host];
    ++h.runs;
    if (median(relative) < straggler_share) ++h.runs_below;
    h.relative.insert(h.relative.end(), relative.begin(), relative.end());
  }
}

HostWorkload workload_of(const std::vector<const ResultFile*>& runs, const std::string& title) {
  std::map<std::string, Gathered> by_host;
  for (const ResultFile* f : runs)
    for (const WorkloadFigures& w : f->workloads)
      if (w.title == title && !w.workers.empty()) gather(w, by_host);
  HostWorkload out{title, {}};
  for (const auto& [host, h] : by_host) {
    const double mid = median(h.relative);
    const double lowest = *std::min_element(h.relative.begin(), h.relative.end());
    out.hosts.push_back(
        {host, h.ranks.size(), mid, lowest, h.runs, h.runs_below, mid < straggler_share});
  }
  return out;
}

ProgramHosts program_of(const std::vector<ResultFile>& files, const std::string& program) {
  std::vector<const ResultFile*> runs;
  for (const ResultFile& f : files)
    if (f.program == program) runs.push_back(&f);
  ProgramHosts out{program, runs.size(), {}, {}};
  std::map<std::string, std::set<std::string>> flagged;  // host: workloads
  for (const WorkloadFigures* kind : workload_kinds(runs)) {
    HostWorkload w = workload_of(runs, kind->title);
    if (w.hosts.empty()) continue;
    for (const HostRates& h : w.hosts)
      if (h.flagged) flagged[h.host].insert(w.title);
    out.workloads.push_back(std::move(w));
  }
  for (const auto& [host, workloads] : flagged)
    out.flagged.push_back({host, {workloads.begin(), workloads.end()}});
  return out;
}

}  // namespace

HostHealth check_hosts(const std::vector<ResultFile>& files) {
  HostHealth health;
  std::vector<std::string> programs;
  for (const ResultFile& f : files)
    if (std::find(programs.begin(), programs.end(), f.program) == programs.end())
      programs.push_back(f.program);
  for (const std::string& program : programs) health.programs.push_back(program_of(files, program));
  return health;
}

}  // namespace benchreport
