#include "reference_set.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "host_health.h"
#include "number_text.h"
#include "run_groups.h"
#include "run_statistics.h"

namespace benchreport {

namespace {

// The median absolute deviation's factor to a normal distribution's standard deviation.
constexpr double mad_to_sigma = 1.4826;

// The lower bound of these rates at `rate`, as a fraction of it: the lowest of the slowest of
// them, the spread's, and `allowance` below the rate, rounded down to a millionth so that the
// file's bound is never above the slowest.
double lower_of(const std::vector<double>& rates, double rate, double allowance) {
  std::vector<double> shares, deviations;
  for (double r : rates) shares.push_back(r / rate);
  const double middle = median(shares);
  for (double s : shares) deviations.push_back(std::fabs(s - middle));
  const double by_spread = rate * (middle - spread_factor * mad_to_sigma * median(deviations));
  const double bound = std::min(
      {*std::min_element(rates.begin(), rates.end()), by_spread, rate * (1 - allowance)});
  double lower = std::floor((bound / rate - 1) * 1e6) / 1e6;
  while (rate * (1 + lower) > bound) lower -= 1e-6;
  // A bound at or below 0 checks nothing; the file takes none.
  return std::max(lower, -0.999999);
}

std::string what_of(const Group& g, const std::string& title, ReferencePhase phase) {
  return group_name(g.program, g.version, g.ranks) + build_suffix(g.build) + ", \"" +
         terminal_text(title) + "\"" +
         (phase == ReferencePhase::single_phase ? " rank 0's single phase" : " workers");
}

[[noreturn]] void refuse_too_few(const std::string& what, std::size_t runs) {
  throw InputError("reference: " + what + ": " + runs_text(runs) + ", a reference needs " +
                   std::to_string(reference_min_runs) + " or more");
}

// The reference of one phase of one workload, from the rates the runs give it (`typical` one a
// run, `all` every rate that the bound must cover, `relative` each worker's over its run's
// median worker, none for the single phase).
HostReference reference_of(const Group& g, const std::string& title, ReferencePhase phase,
                           const std::vector<double>& typical, const std::vector<double>& all,
                           const std::vector<double>& relative, ReferenceSet& set) {
  const std::string what = what_of(g, title, phase);
  if (typical.size() < reference_min_runs) refuse_too_few(what, typical.size());
  HostReference r{.program = g.program,
                  .ranks = g.ranks,
                  .workload = title,
                  .rate = median(typical),
                  .lower = 0,
                  .phase = phase,
                  .build = reference_build(g.build),
                  .runs = typical.size(),
                  .relative_lower = std::nullopt};
  r.lower = lower_of(all, r.rate, least_allowance);
  // A share of its own run drifts with the node, not against it: no allowance for sittings.
  if (!relative.empty()) r.relative_lower = lower_of(relative, 1, 0);
  if (!(r.lower > -drop_to_catch))
    set.too_wide.push_back(what + ": the runs' spread puts the lower bound at " +
                           six_digits(100 * (1 + r.lower)) + " % of the rate: a drop of " +
                           six_digits(100 * drop_to_catch) + " % would not be caught");
  return r;
}

void add_group(const Group& g, ReferenceSet& set) {
  if (g.files.size() < reference_min_runs)
    refuse_too_few(group_name(g.program, g.version, g.ranks) + build_suffix(g.build),
                   g.files.size());
  for (const WorkloadFigures* kind : workload_kinds(g.files)) {
    std::vector<double> medians, workers, relative, single_phases;
    bool has_workers = false, has_single_phase = false;
    for (const ResultFile* f : g.files)
      for (const WorkloadFigures& w : f->workloads) {
        if (w.title != kind->title) continue;
        has_workers = has_workers || !w.workers.empty();
        has_single_phase = has_single_phase || w.single_phase.has_value();
        const double typical = median_worker_rate(w);
        if (std::isfinite(typical) && typical > 0) {
          medians.push_back(typical);
          for (const WorkerFigures& worker : w.workers)
            if (std::isfinite(worker.figures.rate.value)) {
              workers.push_back(worker.figures.rate.value);
              relative.push_back(worker.figures.rate.value / typical);
            }
        }
        if (w.single_phase && std::isfinite(w.single_phase->rate.value) &&
            w.single_phase->rate.value > 0)
          single_phases.push_back(w.single_phase->rate.value);
      }
    if (has_workers)
      set.references.push_back(
          reference_of(g, kind->title, ReferencePhase::workers, medians, workers, relative, set));
    if (has_single_phase)
      set.references.push_back(reference_of(g, kind->title, ReferencePhase::single_phase,
                                            single_phases, single_phases, {}, set));
  }
}

// Where a known digest was first had, which a refusal names, and the runs that had it.
struct DigestSeen {
  const ResultFile* run = nullptr;
  int rank = 0;
  std::set<const ResultFile*> runs;
};

std::string rank_in(const ResultFile& run, int rank) {
  return "rank " + std::to_string(rank) + " of run " + terminal_text(shown_path(run.path));
}

// The group's digests into the set's, `seen` beside them; refuses a wrong value or two alike
// ranks that disagree.
void add_digests(const Group& g, ReferenceSet& set, std::vector<DigestSeen>& seen) {
  const ReferenceBuild build = reference_build(g.build);
  for (const ResultFile* f : g.files) {
    if (!f->record || !f->record->checks) continue;
    for (const RankCheckRecord& r : *f->record->checks)
      for (const WorkloadCheckRecord& w : r.workloads) {
        if (w.wrong_values && *w.wrong_values > 0)
          throw InputError("reference: " + rank_in(*f, r.rank) + ": its check of \"" +
                           terminal_text(w.title) + "\" found " +
                           std::to_string(*w.wrong_values) +
                           " wrong values: a run with a wrong result is not a good run");
        if (!w.digest) continue;
        std::size_t i = 0;
        while (i < set.digests.size() &&
               !(set.digests[i].program == g.program && set.digests[i].workload == w.title &&
                 set.digests[i].libc == r.libc && set.digests[i].math_library == r.math_library &&
                 set.digests[i].cpu_features == r.cpu_features &&
                 set.digests[i].walk_version == w.walk_version &&
                 same_digest_build(set.digests[i].build, build)))
          ++i;
        if (i == set.digests.size()) {
          set.digests.push_back({g.program, build, r.libc, r.math_library, r.cpu_features, w.title,
                                 w.walk_version, *w.digest, 0});
          seen.push_back({f, r.rank, {}});
        }
        if (set.digests[i].digest != *w.digest)
          throw InputError("reference: \"" + terminal_text(w.title) + "\" of " +
                           alike_ranks_name(r.libc, r.math_library, r.cpu_features) + ": " +
                           rank_in(*f, r.rank) + " has the digest " + terminal_text(*w.digest) +
                           ", " + rank_in(*seen[i].run, seen[i].rank) + " " +
                           terminal_text(set.digests[i].digest) +
                           ": runs whose alike ranks disagree are not good runs");
        seen[i].runs.insert(f);
      }
  }
}

}  // namespace

ReferenceSet make_references(const std::vector<ResultFile>& files) {
  ReferenceSet set;
  const std::vector<Group> groups = groups_of(files, Grouping::by_build);
  for (std::size_t i = 0; i < groups.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (groups[i].program == groups[j].program && groups[i].ranks == groups[j].ranks &&
          same_build(reference_build(groups[i].build), reference_build(groups[j].build)))
        throw InputError("reference: " + group_name(groups[i].program, groups[i].ranks) +
                         build_suffix(groups[i].build) + ": runs of versions " +
                         terminal_text(groups[j].version) + " and " +
                         terminal_text(groups[i].version) +
                         ", which one reference cannot tell apart: give one version's runs");
  for (const Group& g : groups) add_group(g, set);
  std::vector<DigestSeen> seen;
  for (const Group& g : groups) add_digests(g, set, seen);
  for (std::size_t i = 0; i < seen.size(); ++i) set.digests[i].runs = seen[i].runs.size();
  return set;
}

}  // namespace benchreport
