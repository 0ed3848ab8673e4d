#include "wrong_results.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace benchreport {

namespace {

// What makes two ranks' digests comparable, besides the run's one build: their C library, math
// library, CPU features and walk version.
using AlikeRanks = std::tuple<std::string, std::string, std::string, std::optional<std::int64_t>>;

void wrong_results_of_run(const ResultFile& f, const HostReferences* references,
                          const ReferenceBuild& build, WrongResults& out) {
  const std::vector<RankCheckRecord>& ranks = *f.record->checks;
  // workload -> alike ranks -> digest -> the ranks that have it
  std::map<std::string, std::map<AlikeRanks, std::map<std::string, std::vector<const RankCheckRecord*>>>>
      digests;
  for (const RankCheckRecord& r : ranks)
    for (const WorkloadCheckRecord& w : r.workloads) {
      if (w.wrong_values && *w.wrong_values > 0)
        out.wrong.push_back({r.host, r.rank, w.title,
                             "its known answer (" + std::to_string(*w.wrong_values) +
                                 (*w.wrong_values == 1 ? " wrong value)" : " wrong values)"),
                             f.path, false});
      if (w.digest)
        digests[w.title][{r.libc, r.math_library, r.cpu_features, w.walk_version}][*w.digest]
            .push_back(&r);
    }
  for (const auto& [title, classes] : digests)
    for (const auto& [alike, by_digest] : classes) {
      const auto& [libc, math_library, cpu_features, walk_version] = alike;
      const KnownDigest* known =
          references ? references->find_digest(f.record->program, build, libc, math_library,
                                               cpu_features, title, walk_version)
                     : nullptr;
      if (known) {
        for (const auto& [digest, having] : by_digest)
          if (digest != known->digest)
            for (const RankCheckRecord* r : having)
              out.wrong.push_back(
                  {r->host, r->rank, title, "the reference's digest", f.path, false});
        continue;
      }
      if (references) {
        WrongResults::Unknown unknown{title, libc, math_library, cpu_features, walk_version};
        for (const KnownDigest* d : references->digests_of(f.record->program, build, libc,
                                                           math_library, cpu_features, title))
          unknown.reference_walk_versions.push_back(d->walk_version);
        if (std::find(out.no_known_digest.begin(), out.no_known_digest.end(), unknown) ==
            out.no_known_digest.end())
          out.no_known_digest.push_back(unknown);
      }
      if (by_digest.size() < 2) continue;
      std::size_t most = 0, total = 0, with_most = 0;
      for (const auto& [digest, having] : by_digest) {
        total += having.size();
        if (having.size() > most) {
          most = having.size();
          with_most = 1;
        } else if (having.size() == most) {
          ++with_most;
        }
      }
      const bool split = with_most > 1;
      for (const auto& [digest, having] : by_digest) {
        if (!split && having.size() == most) continue;
        for (const RankCheckRecord* r : having)
          out.wrong.push_back(
              {r->host, r->rank, title,
               split ? "its alike ranks, split evenly (" + std::to_string(having.size()) + " of " +
                           std::to_string(total) + " agree with it)"
                     : std::to_string(most) + " alike ranks",
               f.path, split});
      }
    }
}

// The CPUs of the wrong results from `first` on, from the run's record.
void add_cpus(const ResultFile& f, std::size_t first, WrongResults& out) {
  for (std::size_t i = first; i < out.wrong.size(); ++i)
    for (const RankRecord& r : f.record->ranks)
      if (r.rank == out.wrong[i].rank && r.cpus) out.wrong[i].cpus = *r.cpus;
}

}  // namespace

WrongResults find_wrong_results(const std::vector<const ResultFile*>& runs,
                                const HostReferences* references, const ReferenceBuild& build) {
  WrongResults out;
  if (references) out.reference = references->path;
  for (const ResultFile* f : runs) {
    if (!f->record || !f->record->checks) {
      out.not_checked.push_back(f->path);
      continue;
    }
    ++out.checked_runs;
    const std::size_t first = out.wrong.size();
    wrong_results_of_run(*f, references, build, out);
    add_cpus(*f, first, out);
  }
  return out;
}

}  // namespace benchreport
