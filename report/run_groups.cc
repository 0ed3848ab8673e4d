#include "run_groups.h"

#include <algorithm>
#include <cmath>

namespace benchreport {

std::string group_name(const std::string& program, int ranks) {
  return program + " with " + std::to_string(ranks) + (ranks == 1 ? " rank" : " ranks");
}

std::string group_name(const std::string& program, const std::string& version, int ranks) {
  return group_name(program + " " + version, ranks);
}

std::string runs_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

std::vector<Group> groups_of(const std::vector<ResultFile>& files) {
  std::vector<Group> groups;
  for (const ResultFile& f : files) {
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.program == f.program && g.version == f.version && g.ranks == f.ranks;
    });
    if (g == groups.end())
      g = groups.insert(groups.end(), Group{f.program, f.version, f.ranks, {}});
    g->files.push_back(&f);
  }
  return groups;
}

const Group* partner_of(const Group& group, const std::vector<Group>& others) {
  const Group* partner = nullptr;
  for (const Group& o : others)
    if (o.program == group.program && o.ranks == group.ranks) {
      if (o.version == group.version) return &o;
      if (!partner) partner = &o;
    }
  return partner;
}

const std::array<Series, 3> all_series = {{
    {"single phase",
     [](const WorkloadFigures& w) {
       return w.single_phase ? std::optional(w.single_phase->rate) : std::nullopt;
     },
     true},
    {"overall", [](const WorkloadFigures& w) { return w.overall; }, true},
    {"mean", [](const WorkloadFigures& w) { return w.mean; }, false},
}};

Values values_of(const std::vector<const ResultFile*>& files, const std::string& title,
                 const Series& series) {
  Values v;
  for (const ResultFile* f : files)
    for (const WorkloadFigures& w : f->workloads)
      if (w.title == title)
        if (const auto figure = series.pick(w)) {
          if (std::isfinite(figure->value))
            v.finite.push_back(figure->value);
          else
            ++v.not_finite;
        }
  return v;
}

std::vector<const WorkloadFigures*> workload_kinds(const std::vector<const ResultFile*>& files) {
  std::vector<const WorkloadFigures*> kinds;
  for (const ResultFile* f : files)
    for (const WorkloadFigures& w : f->workloads)
      if (std::none_of(kinds.begin(), kinds.end(),
                       [&](const WorkloadFigures* k) { return k->title == w.title; }))
        kinds.push_back(&w);
  return kinds;
}

}  // namespace benchreport
