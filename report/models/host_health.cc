#include "host_health.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "cpu_lists.h"
#include "host_lists.h"
#include "number_text.h"
#include "result_parser.h"
#include "run_groups.h"

namespace benchreport {

bool HostHealth::any_flagged() const {
  return std::any_of(programs.begin(), programs.end(),
                     [](const ProgramHosts& p) {
                       return !p.flagged.empty() || !p.wrong_results.wrong.empty();
                     });
}

bool HostHealth::any_unjudged() const {
  return std::any_of(programs.begin(), programs.end(),
                     [](const ProgramHosts& p) { return !p.judged || p.reference_unmatched; });
}

namespace {

// One host's rates in one run of a workload: each of its ranks' relative to the run's median
// worker, and over the reference's rate and its bound where a reference covers the run; and the
// threshold the run is judged by.
struct RunShares {
  std::vector<double> relative, of_reference, of_bound;
  double threshold = straggler_share;
};

// One host's rates in one workload, run by run.
struct Gathered {
  std::vector<RunShares> runs;
  std::set<int> ranks;
};

// One share of all the host's runs together.
std::vector<double> all_runs(const Gathered& h, std::vector<double> RunShares::*share) {
  std::vector<double> out;
  for (const RunShares& run : h.runs)
    out.insert(out.end(), (run.*share).begin(), (run.*share).end());
  return out;
}

// One figure a run of one share (its median, its slowest), for the runs that have that share.
template <class Figure>
std::vector<double> each_run(const Gathered& h, std::vector<double> RunShares::*share,
                             Figure figure) {
  std::vector<double> out;
  for (const RunShares& run : h.runs)
    if (!(run.*share).empty()) out.push_back(figure(run.*share));
  return out;
}

double median_of(const std::vector<double>& v) { return median(v); }
double slowest_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double best_of(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// One rank's rates in one workload, run by run, for each_rank.
struct RankGathered {
  std::vector<double> relative, of_reference, of_bound;
  report_texts::CpuList cpus;  // all its runs', merged
  std::size_t runs = 0;
  bool one_host_run = true;
};

// What one workload gathers over the runs: the workers' hosts, and rank 0's where it ran none;
// with each_rank every worker rank, and rank 0's single phase.
struct WorkloadGathering {
  std::map<std::string, Gathered> workers, single_phase;
  std::map<std::pair<int, ReferencePhase>, HostReference> references;  // by rank count
  std::map<std::pair<std::string, int>, RankGathered> ranks, rank_0;
};

// The CPUs the run's record gives the rank, merged into `cpus`.
void add_cpus(const ResultFile& f, int rank, report_texts::CpuList& cpus) {
  if (!f.record) return;
  for (const RankRecord& r : f.record->ranks)
    if (r.rank == rank && r.cpus)
      if (const auto list = report_texts::parse_cpu_list(*r.cpus)) {
        cpus.insert(cpus.end(), list->begin(), list->end());
        cpus = report_texts::parse_cpu_list(report_texts::cpu_list_text(cpus)).value();
      }
}

// Rank 0's single phase against its reference, as each_rank judges it.
void gather_rank_0_phase(const ResultFile& f, const WorkloadFigures& w,
                         const HostReference* reference, WorkloadGathering& g) {
  const std::string host = rank_0_host(f);
  if (host.empty() || !w.single_phase || !std::isfinite(w.single_phase->rate.value)) return;
  RankGathered& r = g.rank_0[{host, 0}];
  ++r.runs;
  r.relative.push_back(1);
  if (reference) {
    r.of_reference.push_back(w.single_phase->rate.value / reference->rate);
    r.of_bound.push_back(w.single_phase->rate.value / reference->bound());
  }
  add_cpus(f, 0, r.cpus);
}

// Rank 0's single phase against the run's median worker, for its host when no worker of the run
// was on it: otherwise that host is judged on its workers.
void gather_rank_0(const ResultFile& f, const WorkloadFigures& w, double typical, double threshold,
                   const HostReference* reference, WorkloadGathering& g) {
  const std::string host = rank_0_host(f);
  if (host.empty() || !w.single_phase || !std::isfinite(w.single_phase->rate.value)) return;
  const std::string named = as_utf8(host);
  for (const WorkerFigures& worker : w.workers)
    if (std::isfinite(worker.figures.rate.value) && as_utf8(worker.host) == named) return;
  Gathered& h = g.single_phase[host];
  const double rate = w.single_phase->rate.value;
  RunShares run{
      .relative = {rate / typical}, .of_reference = {}, .of_bound = {}, .threshold = threshold};
  if (reference) {
    run.of_reference.push_back(rate / reference->rate);
    run.of_bound.push_back(rate / reference->bound());
  }
  h.runs.push_back(std::move(run));
  h.ranks.insert(0);
}

// Adds one run's workload: each host's ranks against the run's median worker and the reference.
void gather(const ResultFile& f, const WorkloadFigures& w, const HostCheckOptions& options,
            const ReferenceBuild& build, WorkloadGathering& g) {
  const double typical = median_worker_rate(w);
  if (std::isnan(typical) || !(typical > 0)) return;
  const auto find = [&](ReferencePhase phase) {
    const HostReference* r =
        options.references ? options.references->find(f.program, f.ranks, w.title, phase, build)
                           : nullptr;
    if (r) g.references.emplace(std::pair(f.ranks, phase), *r);
    return r;
  };
  const HostReference* reference = find(ReferencePhase::workers);
  const HostReference* single_phase_reference = find(ReferencePhase::single_phase);
  const double threshold = workload_threshold(options.threshold, reference);
  std::map<std::string, RunShares> in_this_run;
  for (const WorkerFigures& worker : w.workers) {
    const double rate = worker.figures.rate.value;
    if (!std::isfinite(rate)) continue;
    RunShares& run = in_this_run[worker.host];
    run.threshold = threshold;
    run.relative.push_back(rate / typical);
    if (reference) {
      run.of_reference.push_back(rate / reference->rate);
      run.of_bound.push_back(rate / reference->bound());
    }
    g.workers[worker.host].ranks.insert(worker.rank);
  }
  if (options.each_rank) {
    for (const WorkerFigures& worker : w.workers) {
      const double rate = worker.figures.rate.value;
      if (!std::isfinite(rate)) continue;
      RankGathered& r = g.ranks[{worker.host, worker.rank}];
      ++r.runs;
      r.relative.push_back(rate / typical);
      r.one_host_run = r.one_host_run && in_this_run.size() == 1;
      if (reference) {
        r.of_reference.push_back(rate / reference->rate);
        r.of_bound.push_back(rate / reference->bound());
      }
      add_cpus(f, worker.rank, r.cpus);
    }
    gather_rank_0_phase(f, w, single_phase_reference, g);
  }
  for (auto& [host, run] : in_this_run) g.workers[host].runs.push_back(std::move(run));
  gather_rank_0(f, w, typical, threshold, single_phase_reference, g);
}

// A rank's figure over its runs: their median, or with best_run their best.
double over_runs(const std::vector<double>& v, bool best_run) {
  return best_run ? best_of(v) : median(v);
}

// A rank as each_rank judges it: a finding when it is slow and the program is judged.
std::optional<RankFinding> finding_of(const std::pair<std::string, int>& key,
                                      const RankGathered& r, bool single_phase, bool judged,
                                      double threshold, bool best_run) {
  RankFinding f{.host = key.first,
                .rank = key.second,
                .cpus = r.cpus.empty() ? "" : report_texts::cpu_list_text(r.cpus),
                .single_phase = single_phase,
                .runs = r.runs,
                .relative = over_runs(r.relative, best_run),
                .of_reference = std::nullopt,
                .below_run = false,
                .below_reference = false,
                .one_host_run = r.one_host_run};
  if (!r.of_reference.empty()) {
    f.of_reference = over_runs(r.of_reference, best_run);
    f.below_reference = over_runs(r.of_bound, best_run) < 1;
  }
  f.below_run = !single_phase && f.relative < threshold;
  if (!judged || !(f.below_run || f.below_reference)) return std::nullopt;
  return f;
}

// Each host's worst rank against its reference, of the ranks `gathered` holds.
void add_reference_figures(const std::map<std::pair<std::string, int>, RankGathered>& gathered,
                           bool single_phase, bool best_run, std::vector<ReferenceFigure>& out) {
  std::map<std::string, ReferenceFigure> by_host;
  for (const auto& [key, r] : gathered) {
    if (r.of_reference.empty()) continue;
    const double ratio = over_runs(r.of_reference, best_run);
    const bool below = over_runs(r.of_bound, best_run) < 1;
    const auto [at, first] =
        by_host.try_emplace(key.first, ReferenceFigure{key.first, single_phase, ratio, below});
    if (!first) {
      at->second.ratio = std::min(at->second.ratio, ratio);
      at->second.below = at->second.below || below;
    }
  }
  for (auto& [host, f] : by_host) out.push_back(std::move(f));
}

// A host's figures: its ranks' median over all its runs, or with best_run its best run's median.
HostRates rates_of(const std::string& host, const Gathered& h, bool single_phase, bool judged,
                   double threshold, bool best_run) {
  const std::vector<double> relative = all_runs(h, &RunShares::relative);
  const auto below = [](const RunShares& run) { return median(run.relative) < run.threshold; };
  HostRates r{.host = host,
              .ranks = h.ranks.size(),
              .median = best_run ? best_of(each_run(h, &RunShares::relative, median_of))
                                 : median(relative),
              .lowest = slowest_of(relative),
              .runs = h.runs.size(),
              .runs_below =
                  static_cast<std::size_t>(std::count_if(h.runs.begin(), h.runs.end(), below)),
              .flagged = false,
              .single_phase = single_phase,
              .reference = std::nullopt,
              .slowest_each_run = std::nullopt,
              .slowest_each_run_reference = std::nullopt};
  // A run's share of a reference, by `figure` over its ranks, and over runs as best_run says.
  const auto of_reference = [&](auto figure) {
    if (!best_run)
      return ReferenceShare{median(all_runs(h, &RunShares::of_reference)),
                            median(all_runs(h, &RunShares::of_bound)) < 1};
    return ReferenceShare{best_of(each_run(h, &RunShares::of_reference, figure)),
                          best_of(each_run(h, &RunShares::of_bound, figure)) < 1};
  };
  const bool referenced = std::any_of(h.runs.begin(), h.runs.end(),
                                      [](const RunShares& run) { return !run.of_reference.empty(); });
  if (referenced) r.reference = of_reference(median_of);
  r.flagged = judged && (r.median < threshold || (r.reference && r.reference->below));
  if (best_run) {
    r.slowest_each_run = best_of(each_run(h, &RunShares::relative, slowest_of));
    if (referenced) r.slowest_each_run_reference = of_reference(slowest_of);
    r.flagged = r.flagged ||
                (judged && (*r.slowest_each_run < threshold ||
                            (r.slowest_each_run_reference && r.slowest_each_run_reference->below)));
  }
  return r;
}

HostWorkload workload_of(const std::vector<const ResultFile*>& runs, const WorkloadFigures& kind,
                         const HostCheckOptions& options, const ReferenceBuild& build,
                         bool judged) {
  const std::string& title = kind.title;
  WorkloadGathering g;
  for (const ResultFile* f : runs)
    for (const WorkloadFigures& w : f->workloads)
      if (w.title == title && !w.workers.empty()) gather(*f, w, options, build, g);
  // best_run judges ranks; a host is then judged by its best run too.
  const bool best_run = options.each_rank && options.best_run;
  double threshold = options.threshold;
  for (const auto& [key, reference] : g.references)
    threshold = std::min(threshold, workload_threshold(options.threshold, &reference));
  HostWorkload out{.title = title,
                   .unit = kind.unit,
                   .printed_unit = kind.printed_unit,
                   .printed_scale = kind.printed_scale,
                   .hosts = {},
                   .references = {},
                   .slow_ranks = {},
                   .reference_figures = {},
                   .threshold = threshold};
  std::set<std::string> worker_hosts;
  for (const auto& [host, h] : g.workers) {
    worker_hosts.insert(as_utf8(host));
    out.hosts.push_back(rates_of(host, h, false, judged, threshold, best_run));
  }
  for (const auto& [host, h] : g.single_phase)
    if (!worker_hosts.count(as_utf8(host)))
      out.hosts.push_back(rates_of(host, h, true, judged, threshold, best_run));
  std::sort(out.hosts.begin(), out.hosts.end(),
            [](const HostRates& a, const HostRates& b) { return natural_less(a.host, b.host); });
  for (const auto& [ranks, reference] : g.references) out.references.push_back(reference);
  std::stable_sort(out.references.begin(), out.references.end(),
                   [](const HostReference& a, const HostReference& b) { return a.phase < b.phase; });
  for (const auto& [key, r] : g.rank_0)
    if (auto f = finding_of(key, r, true, judged, threshold, best_run))
      out.slow_ranks.push_back(std::move(*f));
  for (const auto& [key, r] : g.ranks)
    if (auto f = finding_of(key, r, false, judged, threshold, best_run))
      out.slow_ranks.push_back(std::move(*f));
  std::stable_sort(out.slow_ranks.begin(), out.slow_ranks.end(),
                   [](const RankFinding& a, const RankFinding& b) {
                     if (a.host != b.host) return natural_less(a.host, b.host);
                     return a.rank != b.rank ? a.rank < b.rank : a.single_phase > b.single_phase;
                   });
  add_reference_figures(g.ranks, false, best_run, out.reference_figures);
  add_reference_figures(g.rank_0, true, best_run, out.reference_figures);
  std::stable_sort(out.reference_figures.begin(), out.reference_figures.end(),
                   [](const ReferenceFigure& a, const ReferenceFigure& b) {
                     if (a.host != b.host) return natural_less(a.host, b.host);
                     return a.single_phase < b.single_phase;
                   });
  // A host with a slow rank is flagged in the workload.
  for (const RankFinding& f : out.slow_ranks)
    for (HostRates& h : out.hosts)
      if (h.host == f.host) h.flagged = true;
  return out;
}

ProgramHosts program_of(const Group& group, const HostCheckOptions& options) {
  const std::vector<const ResultFile*>& runs = group.files;
  const bool judged = runs.size() >= options.min_runs;
  ProgramHosts out{.program = group.program,
                   .build = group.build,
                   .runs = runs.size(),
                   .judged = judged,
                   .workloads = {},
                   .flagged = {},
                   .slurm_hosts = {},
                   .not_plain_names = {}};
  std::map<std::string, FlaggedHost> flagged;
  const ReferenceBuild build = reference_build(group.build);
  for (const WorkloadFigures* kind : workload_kinds(runs)) {
    HostWorkload w = workload_of(runs, *kind, options, build, judged);
    if (w.hosts.empty()) continue;
    for (const HostRates& h : w.hosts) {
      if (!h.flagged) continue;
      FlaggedHost& f = flagged[h.host];
      f.host = h.host;
      f.workloads.push_back(w.title);
      const bool rank_below = std::any_of(
          w.slow_ranks.begin(), w.slow_ranks.end(),
          [&](const RankFinding& r) { return r.host == h.host && r.below_reference; });
      if ((h.reference && h.reference->below) || rank_below) f.below_reference.push_back(w.title);
    }
    out.workloads.push_back(std::move(w));
  }
  for (auto& [host, f] : flagged) {
    std::sort(f.workloads.begin(), f.workloads.end());
    std::sort(f.below_reference.begin(), f.below_reference.end());
    out.flagged.push_back(std::move(f));
  }
  std::sort(out.flagged.begin(), out.flagged.end(), [](const FlaggedHost& a, const FlaggedHost& b) {
    return natural_less(a.host, b.host);
  });
  std::vector<std::string> plain;
  for (const FlaggedHost& f : out.flagged)
    (is_plain_host_name(f.host) ? plain : out.not_plain_names).push_back(f.host);
  if (!plain.empty()) out.slurm_hosts = slurm_host_list(plain);
  out.wrong_results = find_wrong_results(runs, options.references, build);
  return out;
}

// Whether a reference covered a run of the program: its workload then lists it.
bool covered(const ProgramHosts& p, const HostReference& r) {
  for (const HostWorkload& w : p.workloads)
    for (const HostReference& used : w.references)
      if (used == r) return true;
  return false;
}

// A reference that covers no run checks nothing, silently: a rank count or title mistyped in it
// would turn off the one check that catches a drop on every host.
void find_unused_references(HostHealth& health) {
  if (!health.options.references) return;
  for (const HostReference& r : health.options.references->references)
    if (std::none_of(health.programs.begin(), health.programs.end(),
                     [&](const ProgramHosts& p) { return covered(p, r); }))
      health.unused_references.push_back(r);
  for (ProgramHosts& p : health.programs) {
    const auto of_it = [&](const HostReference& r) { return r.program == p.program; };
    const bool covered_one =
        std::any_of(p.workloads.begin(), p.workloads.end(),
                    [](const HostWorkload& w) { return !w.references.empty(); });
    p.reference_unmatched = !covered_one && std::any_of(health.unused_references.begin(),
                                                        health.unused_references.end(), of_it);
  }
}

}  // namespace

double workload_threshold(double threshold, const HostReference* reference) {
  if (!reference || !reference->relative_lower) return threshold;
  return std::min(threshold, 1 + *reference->relative_lower);
}

std::string place_of(int rank, const std::string& cpus) {
  if (cpus.empty()) return "rank " + std::to_string(rank);
  const auto list = report_texts::parse_cpu_list(cpus);
  return (list && report_texts::cpu_count(*list) == 1 ? "CPU " : "CPUs ") + cpus;
}

std::string place_of(const RankFinding& f) { return place_of(f.rank, f.cpus); }

long whole_percent(double share) {
  return static_cast<long>(std::floor(100 * share + 1e-9));
}

ReferenceBuild reference_build(const GroupBuild& build) {
  const BuildIdentity& b = build.identity;
  const auto fact = [&](const std::string& s) {
    return b.recorded ? std::optional<std::string>(s) : std::nullopt;
  };
  ReferenceBuild out{.compiler = fact(b.compiler),
                     .kernel_flags = fact(b.kernel_flags),
                     .build_type = fact(b.build_type),
                     .mpi_library = fact(b.mpi_library),
                     .iterations = {}};
  for (const BuildIdentity::Count& c : b.iterations) out.iterations.emplace_back(c.title, c.iterations);
  return out;
}

std::string drain_command(const ProgramHosts& p) {
  if (p.slurm_hosts.empty()) return "";
  // Only plain names and the fixed program name: safe to paste into a shell.
  return "scontrol update nodename=" + p.slurm_hosts +
         " state=drain reason=\"benchreport hosts: slow in " + p.program + "\"";
}

HostsAcross hosts_across(const ProgramHosts& p) {
  std::map<std::string, HostAcross> by_host;
  for (std::size_t w = 0; w < p.workloads.size(); ++w)
    for (const HostRates& h : p.workloads[w].hosts) {
      HostAcross& host = by_host[h.host];
      host.host = h.host;
      host.workloads.resize(p.workloads.size(), nullptr);
      host.workloads[w] = &h;
      host.worst = std::min(host.worst, h.median);
      host.flagged = host.flagged || h.flagged;
    }
  HostsAcross out;
  for (auto& [name, host] : by_host) out.hosts.push_back(std::move(host));
  std::stable_sort(
      out.hosts.begin(), out.hosts.end(),
      [](const HostAcross& a, const HostAcross& b) { return natural_less(a.host, b.host); });
  for (std::size_t i = 0; i < out.hosts.size(); ++i) out.worst_first.push_back(i);
  std::stable_sort(
      out.worst_first.begin(), out.worst_first.end(),
      [&](std::size_t a, std::size_t b) { return out.hosts[a].worst < out.hosts[b].worst; });
  return out;
}

std::vector<std::string> unused_reference_lines(const HostHealth& health) {
  std::vector<std::string> lines;
  if (!health.options.references) return lines;
  const std::string file = shown_path(health.options.references->path);
  for (const HostReference& r : health.unused_references)
    lines.push_back(file + ": the reference of " + reference_name(r) +
                    " matches no run given: no host was checked against it");
  std::set<std::string> named;
  for (const ProgramHosts& p : health.programs)
    if (p.reference_unmatched && named.insert(p.program).second)
      lines.push_back(p.program + ": no reference of " + file +
                      " matches its runs: could not judge its hosts against one");
  return lines;
}

HostHealth check_hosts(const std::vector<ResultFile>& files, const HostCheckOptions& options) {
  HostHealth health{options, {}};
  for (const Group& group : groups_of(files, Grouping::program_by_build))
    health.programs.push_back(program_of(group, options));
  find_unused_references(health);
  return health;
}

}  // namespace benchreport
