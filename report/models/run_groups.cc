#include "run_groups.h"

#include <algorithm>
#include <cmath>

#include "record_reader.h"

namespace benchreport {

std::string group_name(const std::string& program, int ranks) {
  return program + " with " + std::to_string(ranks) + (ranks == 1 ? " rank" : " ranks");
}

std::string group_name(const std::string& program, const std::string& version, int ranks) {
  return group_name(program + " " + version, ranks);
}

std::string runs_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

namespace {

BuildIdentity build_of(const ResultFile& f) {
  BuildIdentity b;
  if (f.record) {
    const RunRecord& r = *f.record;
    b.recorded = true;
    b.compiler = r.compiler;
    b.kernel_flags = r.kernel_flags;
    b.build_type = r.build_type;
    b.mpi_library = r.mpi_library;
    for (const WorkloadRecord& w : r.workloads) b.iterations.push_back({w.title, w.iterations});
    return b;
  }
  for (const WorkloadFigures& w : f.workloads)
    if (const auto shipped = shipped_iterations(f.program, w.title))
      b.iterations.push_back({w.title, *shipped});
  return b;
}

const BuildIdentity::Count* count_of(const BuildIdentity& b, const std::string& title) {
  for (const BuildIdentity::Count& c : b.iterations)
    if (c.title == title) return &c;
  return nullptr;
}

// One build: the same facts, and the same count of every workload both ran (a run of one rank
// runs no workers-only workload, so it states no count of it).
bool same_build(const BuildIdentity& a, const BuildIdentity& b) {
  if (a.recorded != b.recorded || a.compiler != b.compiler || a.kernel_flags != b.kernel_flags ||
      a.build_type != b.build_type || a.mpi_library != b.mpi_library)
    return false;
  for (const BuildIdentity::Count& c : a.iterations)
    if (const BuildIdentity::Count* other = count_of(b, c.title); other && *other != c)
      return false;
  return true;
}

void add_counts(BuildIdentity& into, const BuildIdentity& from) {
  for (const BuildIdentity::Count& c : from.iterations)
    if (!count_of(into, c.title)) into.iterations.push_back(c);
}

Counts counts_of(const std::string& program, const BuildIdentity& b) {
  bool below = false, above = false;
  for (const BuildIdentity::Count& c : b.iterations) {
    const std::optional<std::int64_t> shipped = shipped_iterations(program, c.title);
    if (!shipped) return Counts::other;
    below |= c.iterations < *shipped;
    above |= c.iterations > *shipped;
  }
  return above ? Counts::other : below ? Counts::reduced : Counts::shipped;
}

// "iterations 65536", or each workload's in order, "iterations 20000, 299999, ...".
std::string iterations_text(const GroupBuild& b) {
  std::string list;
  const auto& counts = b.identity.iterations;
  const bool all_same = std::all_of(counts.begin(), counts.end(), [&](const auto& c) {
    return c.iterations == counts.front().iterations;
  });
  for (const BuildIdentity::Count& c : counts) {
    list += (list.empty() ? "" : ", ") + std::to_string(c.iterations);
    if (all_same) break;
  }
  const char* const marks[] = {" (shipped)", " (reduced)", " (not shipped)"};
  return "iterations " + (list.empty() ? std::string("unknown") : list) +
         marks[static_cast<int>(b.counts)];
}

std::vector<std::string> words_of(const std::string& flags) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < flags.size()) {
    const std::size_t end = std::min(flags.find(' ', at), flags.size());
    if (end > at) words.push_back(flags.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool holds(const std::vector<std::string>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

// The kernel flags of one build against the others': the flags only it has, else those it
// lacks; the whole text when they differ only in order.
std::string flags_text(const std::string& flags, const std::vector<const GroupBuild*>& all) {
  const std::vector<std::string> own = words_of(flags);
  std::vector<std::string> only_own, lacking;
  for (const GroupBuild* other : all) {
    const std::vector<std::string> theirs = words_of(other->identity.kernel_flags);
    for (const std::string& w : own)
      if (!holds(theirs, w) && !holds(only_own, w)) only_own.push_back(w);
    for (const std::string& w : theirs)
      if (!holds(own, w) && !holds(lacking, w)) lacking.push_back(w);
  }
  if (!only_own.empty()) return "kernel flags " + joined(only_own, " ");
  if (!lacking.empty()) return "kernel flags without " + joined(lacking, " ");
  return "kernel flags " + flags;
}

// What tells each of one kind's groups apart: the facts that differ among them, and always the
// counts of a group not of the shipped ones.
void tell_apart(std::vector<GroupBuild*>& kind) {
  std::vector<const GroupBuild*> recorded;
  for (const GroupBuild* b : kind)
    if (b->identity.recorded) recorded.push_back(b);
  const auto differ = [&](const std::vector<const GroupBuild*>& builds, auto fact) {
    for (const GroupBuild* b : builds)
      if (fact(*b) != fact(*builds.front())) return true;
    return false;
  };
  const auto counts = [](const GroupBuild& b) { return b.identity.iterations; };
  const bool iterations_differ =
      differ(std::vector<const GroupBuild*>(kind.begin(), kind.end()), counts);
  const struct {
    const char* name;
    std::string BuildIdentity::*fact;
  } facts[] = {{"compiler", &BuildIdentity::compiler},
               {"build type", &BuildIdentity::build_type},
               {"kernel flags", &BuildIdentity::kernel_flags},
               {"MPI library", &BuildIdentity::mpi_library}};
  for (GroupBuild* b : kind) {
    std::vector<std::string> parts;
    if (iterations_differ || b->counts != Counts::shipped) parts.push_back(iterations_text(*b));
    if (b->identity.recorded) {
      for (const auto& f : facts) {
        const auto fact = [&](const GroupBuild& g) { return g.identity.*f.fact; };
        if (!differ(recorded, fact)) continue;
        const std::string& value = b->identity.*f.fact;
        parts.push_back(f.fact == &BuildIdentity::kernel_flags ? flags_text(value, recorded)
                                                               : f.name + (" " + value));
      }
    } else if (kind.size() > 1) {
      parts.push_back("no run record");
    }
    b->distinction = joined(parts, ", ");
  }
}

}  // namespace

std::string build_suffix(const GroupBuild& build) {
  std::string out = build.distinction.empty() ? "" : ", " + build.distinction;
  if (build.identity.recorded && build.without_record > 0)
    out += " (" + runs_text(build.without_record) + " without a record)";
  return out;
}

std::vector<Group> groups_of(const std::vector<ResultFile>& files, Grouping grouping) {
  std::vector<const ResultFile*> all;
  for (const ResultFile& f : files) all.push_back(&f);
  return groups_of(all, grouping);
}

std::vector<Group> groups_of(const std::vector<const ResultFile*>& files, Grouping grouping) {
  const auto same_kind = [&](const ResultFile& a, const ResultFile& b) {
    return a.program == b.program && (grouping == Grouping::program_by_build ||
                                      (a.version == b.version && a.ranks == b.ranks));
  };
  // Each kind in the order of its first file; within it, the builds of its recorded runs.
  struct Building {
    Group group;
    std::vector<std::size_t> at;  // the files' places among those given
  };
  std::vector<Building> groups;
  std::vector<std::vector<std::size_t>> kinds;           // indices into groups
  std::vector<std::vector<std::size_t>> without_record;  // per kind, files' places
  std::vector<const ResultFile*> first_of_kind;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ResultFile& f = *files[i];
    std::size_t k = 0;
    while (k < first_of_kind.size() && !same_kind(*first_of_kind[k], f)) ++k;
    if (k == first_of_kind.size()) {
      first_of_kind.push_back(&f);
      kinds.emplace_back();
      without_record.emplace_back();
    }
    if (grouping != Grouping::any_build && !f.record) {
      without_record[k].push_back(i);
      continue;
    }
    const BuildIdentity build = grouping == Grouping::any_build ? BuildIdentity{} : build_of(f);
    std::size_t* g = nullptr;
    for (std::size_t& at : kinds[k])
      if (same_build(groups[at].group.build.identity, build)) g = &at;
    if (!g) {
      kinds[k].push_back(groups.size());
      g = &kinds[k].back();
      groups.push_back({Group{.program = f.program,
                              .version = f.version,
                              .ranks = f.ranks,
                              .build = {.identity = build,
                                        .counts = Counts::shipped,
                                        .without_record = 0,
                                        .distinction = {}},
                              .files = {}},
                        {}});
    }
    add_counts(groups[*g].group.build.identity, build);
    groups[*g].at.push_back(i);
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const std::vector<std::size_t>& unrecorded = without_record[k];
    if (!unrecorded.empty()) {
      // The recorded builds of the shipped counts: with one, the runs without a record are
      // taken to be of it; with none or several, they are a build of their own, unknown.
      std::vector<std::size_t> shipped;
      for (std::size_t at : kinds[k]) {
        Group& g = groups[at].group;
        if (counts_of(g.program, g.build.identity) == Counts::shipped) shipped.push_back(at);
      }
      std::size_t into = shipped.size() == 1 ? shipped.front() : groups.size();
      if (shipped.size() != 1) {
        const ResultFile& first = *files[unrecorded.front()];
        groups.push_back({Group{.program = first.program,
                                .version = first.version,
                                .ranks = first.ranks,
                                .build = {},
                                .files = {}},
                          {}});
        kinds[k].push_back(into);
      }
      Building& g = groups[into];
      for (std::size_t i : unrecorded) {
        add_counts(g.group.build.identity, build_of(*files[i]));
        g.at.push_back(i);
      }
      g.group.build.without_record = unrecorded.size();
      std::sort(g.at.begin(), g.at.end());
    }
    if (grouping == Grouping::any_build) continue;
    std::vector<GroupBuild*> kind;
    for (std::size_t at : kinds[k]) {
      Group& g = groups[at].group;
      g.build.counts = counts_of(g.program, g.build.identity);
      kind.push_back(&g.build);
    }
    tell_apart(kind);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Building& a, const Building& b) {
    return a.at.front() < b.at.front();
  });
  std::vector<Group> out;
  for (Building& b : groups) {
    for (std::size_t i : b.at) b.group.files.push_back(files[i]);
    const ResultFile& first = *b.group.files.front();
    b.group.ranks = first.ranks;
    b.group.version = first.version;
    out.push_back(std::move(b.group));
  }
  return out;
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
