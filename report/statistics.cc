// Statistics over repeated runs: a summary per group of runs (one program, one job size), one
// group against another with a test of each difference, and each host against its runs' median
// worker.
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "number_text.h"
#include "outputs.h"
#include "run_statistics.h"
#include "mann_whitney.h"
#include "result_parser.h"

namespace benchreport {

namespace {

using json = nlohmann::ordered_json;

// The significance level of compare, after Holm's adjustment.
constexpr double significance = 0.05;

std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// Built by appending: g++ 12 warns wrongly (-Wrestrict) on "(" + std::to_string(n).
std::string in_parentheses(std::size_t n) {
  std::string s(1, '(');
  s += std::to_string(n);
  s += ')';
  return s;
}

std::string runs_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Runs of one program with one number of ranks: the only runs whose figures compare.
struct Group {
  std::string program;
  int ranks;
  std::vector<const ResultFile*> files;
  std::string name() const {
    return program + " with " + std::to_string(ranks) + (ranks == 1 ? " rank" : " ranks");
  }
};

std::vector<Group> groups_of(const std::vector<ResultFile>& files) {
  std::vector<Group> groups;
  for (const ResultFile& f : files) {
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.program == f.program && g.ranks == f.ranks;
    });
    if (g == groups.end()) g = groups.insert(groups.end(), Group{f.program, f.ranks, {}});
    g->files.push_back(&f);
  }
  return groups;
}

// One figure of a workload across the runs: single phase, overall or mean.
struct Series {
  const char* name;
  std::optional<Figure> (*pick)(const WorkloadFigures&);
  bool verdict;  // the mean repeats the overall at equal rank counts
};

const Series series[] = {
    {"single phase",
     [](const WorkloadFigures& w) {
       return w.single_phase ? std::optional(w.single_phase->rate) : std::nullopt;
     },
     true},
    {"overall", [](const WorkloadFigures& w) { return w.overall; }, true},
    {"mean", [](const WorkloadFigures& w) { return w.mean; }, false},
};

// The series' values in the runs, finite ones apart from the others (a run whose rate is
// infinite or not a number has no place in a median).
struct Values {
  std::vector<double> finite;
  std::size_t not_finite = 0;
  std::size_t runs() const { return finite.size() + not_finite; }
};

Values values_of(const std::vector<const ResultFile*>& files, const std::string& title,
                 const Series& s) {
  Values v;
  for (const ResultFile* f : files)
    for (const WorkloadFigures& w : f->workloads)
      if (w.title == title)
        if (const auto figure = s.pick(w)) {
          if (std::isfinite(figure->value))
            v.finite.push_back(figure->value);
          else
            ++v.not_finite;
        }
  return v;
}

// The workloads in the order of the first file that has each.
std::vector<const WorkloadFigures*> workload_kinds(const std::vector<const ResultFile*>& files) {
  std::vector<const WorkloadFigures*> kinds;
  for (const ResultFile* f : files)
    for (const WorkloadFigures& w : f->workloads)
      if (std::none_of(kinds.begin(), kinds.end(),
                       [&](const WorkloadFigures* k) { return k->title == w.title; }))
        kinds.push_back(&w);
  return kinds;
}

std::string heading(const WorkloadFigures& w) {
  return "\n" + w.title + " (" + w.printed_unit + ")\n";
}

std::string not_finite_note(std::size_t n) {
  return n ? " (" + std::to_string(n) + " not finite)" : "";
}

}  // namespace

std::string summary(const std::vector<ResultFile>& files, bool as_json) {
  std::string out;
  json groups = json::array();
  for (const Group& group : groups_of(files)) {
    if (!out.empty()) out += "\n";
    out += runs_text(group.files.size()) + " of " + group.name() + "\n";
    json jg{{"program", group.program},
            {"ranks", group.ranks},
            {"runs", group.files.size()},
            {"workloads", json::array()}};
    for (const WorkloadFigures* kind : workload_kinds(group.files)) {
      const double scale = kind->printed_scale;
      json jw{{"title", kind->title}, {"unit", kind->unit}, {"series", json::array()}};
      out += heading(*kind);
      out += "  " + padded("", 14) + padded("min", 12) + padded("median", 12) + padded("max", 12) +
             "runs\n";
      for (const Series& s : series) {
        const Values v = values_of(group.files, kind->title, s);
        if (v.runs() == 0) continue;
        json js{{"name", s.name}, {"runs", v.runs()}, {"not_finite", v.not_finite}};
        if (v.finite.empty()) {
          out += "  " + padded(s.name, 14) + "no finite value in " + runs_text(v.runs()) + "\n";
        } else {
          const auto [lo, hi] = std::minmax_element(v.finite.begin(), v.finite.end());
          const double mid = median(v.finite);
          out += "  " + padded(s.name, 14) + padded(six_digits(*lo / scale), 12) +
                 padded(six_digits(mid / scale), 12) + padded(six_digits(*hi / scale), 12) +
                 std::to_string(v.runs()) + not_finite_note(v.not_finite) + "\n";
          js["min"] = *lo;
          js["median"] = mid;
          js["max"] = *hi;
        }
        jw["series"].push_back(js);
      }

      std::map<int, std::vector<double>> by_rank;
      std::string stragglers;
      json jstragglers = json::array();
      for (const ResultFile* f : group.files)
        for (const WorkloadFigures& w : f->workloads) {
          if (w.title != kind->title || w.workers.empty()) continue;
          for (const WorkerFigures& worker : w.workers)
            if (std::isfinite(worker.figures.rate.value))
              by_rank[worker.rank].push_back(worker.figures.rate.value);
          const double typical = median_worker_rate(w);
          if (std::isnan(typical)) continue;
          for (const WorkerFigures& worker : w.workers) {
            const double rate = worker.figures.rate.value;
            if (!std::isfinite(rate) || !(rate < straggler_share * typical)) continue;
            stragglers += "    rank " + std::to_string(worker.rank) + " @" + worker.host + ": " +
                          six_digits(rate / scale) + ", " + six_digits(100 * rate / typical) +
                          " % of the median worker " + six_digits(typical / scale) + ", in \"" +
                          shown_path(f->path) + "\"\n";
            jstragglers.push_back({{"rank", worker.rank},
                                   {"host", as_utf8(worker.host)},
                                   {"rate", rate},
                                   {"share_of_median_worker", rate / typical},
                                   {"median_worker", typical},
                                   {"path", as_utf8(f->path)}});
          }
        }
      if (!by_rank.empty()) {
        out += "  per worker rank, across runs:\n";
        json jranks = json::array();
        for (const auto& [rank, v] : by_rank) {
          const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
          const double mid = median(v);
          const double spread = mid > 0 ? (*hi - *lo) / mid : 0;
          out += "    rank " + padded(std::to_string(rank), 6) + "min " +
                 padded(six_digits(*lo / scale), 10) + "median " +
                 padded(six_digits(mid / scale), 10) + "max " +
                 padded(six_digits(*hi / scale), 10) + "spread " + six_digits(100 * spread) +
                 " %\n";
          jranks.push_back(
              {{"rank", rank}, {"min", *lo}, {"median", mid}, {"max", *hi}, {"spread", spread}});
        }
        out += "  stragglers (below " + six_digits(100 * straggler_share) +
               " % of their run's median worker):" +
               (stragglers.empty() ? std::string(" none\n") : "\n" + stragglers);
        jw["worker_ranks"] = jranks;
        jw["stragglers"] = jstragglers;
      }
      jg["workloads"].push_back(jw);
    }
    groups.push_back(jg);
  }
  if (as_json) return json{{"groups", groups}}.dump(2) + "\n";
  return out;
}

namespace {

// One test of compare: a series of one workload in a pair of groups.
struct Difference {
  std::string workload;
  const Series* s;
  Values a, b;
  double p = 1;
  double adjusted = 1;
};

std::string verdict(const Difference& d, std::size_t tests) {
  if (d.a.finite.empty() || d.b.finite.empty()) return "no finite values to compare";
  if (tests *
          smallest_p(static_cast<int>(d.a.finite.size()), static_cast<int>(d.b.finite.size())) >=
      significance)
    return "too few runs to decide";
  if (!(d.adjusted < significance)) return "no significant difference";
  const double ma = median(d.a.finite), mb = median(d.b.finite);
  if (mb != ma) return mb > ma ? "B is better" : "A is better";
  double sa = 0, sb = 0;
  for (double v : d.a.finite) sa += v;
  for (double v : d.b.finite) sb += v;
  return sb / d.b.finite.size() > sa / d.a.finite.size() ? "B is better" : "A is better";
}

}  // namespace

std::string compare(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b,
                    bool as_json) {
  const std::vector<Group> groups_a = groups_of(a), groups_b = groups_of(b);
  const auto partner = [](const Group& g, const std::vector<Group>& others) -> const Group* {
    for (const Group& o : others)
      if (o.program == g.program && o.ranks == g.ranks) return &o;
    return nullptr;
  };
  const auto names = [](const std::vector<Group>& groups) {
    std::string s;
    for (const Group& g : groups) s += (s.empty() ? "" : ", ") + g.name();
    return s;
  };
  for (const auto& [side, groups, others] :
       {std::tuple{"A", &groups_a, &groups_b}, std::tuple{"B", &groups_b, &groups_a}})
    for (const Group& g : *groups)
      if (!partner(g, *others))
        throw UnmatchedRunsError(std::string("compare: ") + side + "'s runs of " + g.name() +
                                 " have no partner on the other side (A holds " + names(groups_a) +
                                 "; B holds " + names(groups_b) +
                                 "): only runs of one program with equal rank counts compare");

  // Every test of this compare, adjusted together.
  struct Pair {
    const Group* a;
    const Group* b;
    std::vector<const WorkloadFigures*> kinds;
  };
  std::vector<Pair> pairs;
  std::vector<Difference> differences;
  for (const Group& g : groups_a) {
    Pair pair{&g, partner(g, groups_b), workload_kinds(g.files)};
    for (const WorkloadFigures* kind : pair.kinds)
      for (const Series& s : series) {
        if (!s.verdict) continue;
        Difference d{kind->title, &s, values_of(pair.a->files, kind->title, s),
                     values_of(pair.b->files, kind->title, s)};
        if (d.a.runs() == 0 || d.b.runs() == 0) continue;
        d.p = mann_whitney_p(d.a.finite, d.b.finite);
        differences.push_back(d);
      }
    pairs.push_back(pair);
  }
  std::vector<double> p;
  for (const Difference& d : differences) p.push_back(d.p);
  const std::vector<double> adjusted = holm(p);
  for (std::size_t i = 0; i < differences.size(); ++i) differences[i].adjusted = adjusted[i];
  const std::size_t tests = differences.size();

  std::string out;
  json jpairs = json::array();
  std::size_t next = 0;
  for (const Pair& pair : pairs) {
    if (!out.empty()) out += "\n";
    out += pair.a->name() + ": B (" + runs_text(pair.b->files.size()) + ") against A (" +
           runs_text(pair.a->files.size()) +
           "), medians; higher rates are better; Mann-Whitney U, p Holm-adjusted over " +
           std::to_string(tests) + " tests\n";
    json jp{{"program", pair.a->program},
            {"ranks", pair.a->ranks},
            {"runs_a", pair.a->files.size()},
            {"runs_b", pair.b->files.size()},
            {"workloads", json::array()}};
    for (const WorkloadFigures* kind : pair.kinds) {
      const double scale = kind->printed_scale;
      std::string lines;
      json jw{{"title", kind->title}, {"unit", kind->unit}, {"series", json::array()}};
      for (const Series& s : series) {
        const Values va = values_of(pair.a->files, kind->title, s),
                     vb = values_of(pair.b->files, kind->title, s);
        if (va.runs() == 0 || vb.runs() == 0) continue;
        const bool finite = !va.finite.empty() && !vb.finite.empty();
        const double ma = finite ? median(va.finite) : NAN, mb = finite ? median(vb.finite) : NAN;
        const double ratio = mb / ma;
        std::string line = "  " + padded(s.name, 14) + "A " +
                           padded(finite ? six_digits(ma / scale) : "-", 10) +
                           padded(in_parentheses(va.finite.size()), 6) + "B " +
                           padded(finite ? six_digits(mb / scale) : "-", 10) +
                           padded(in_parentheses(vb.finite.size()), 6) + "B/A " +
                           padded(std::isfinite(ratio) ? six_digits(ratio) : "-", 10);
        json js{{"name", s.name},
                {"median_a", number(ma)},
                {"median_b", number(mb)},
                {"ratio", number(ratio)},
                {"runs_a", va.finite.size()},
                {"runs_b", vb.finite.size()},
                {"not_finite_a", va.not_finite},
                {"not_finite_b", vb.not_finite}};
        if (s.verdict) {
          const Difference& d = differences[next++];
          const std::string v = verdict(d, tests);
          line += "p " + padded(six_digits(d.adjusted), 10) + v;
          js["p"] = d.adjusted;
          js["p_unadjusted"] = d.p;
          js["verdict"] = v;
        }
        line += not_finite_note(va.not_finite + vb.not_finite);
        line.erase(line.find_last_not_of(' ') + 1);
        lines += line + "\n";
        jw["series"].push_back(js);
      }
      if (lines.empty()) continue;
      out += heading(*kind) + lines;
      jp["workloads"].push_back(jw);
    }
    jpairs.push_back(jp);
  }
  if (as_json) return json{{"tests", tests}, {"pairs", jpairs}}.dump(2) + "\n";
  return out;
}

HostsReport hosts(const std::vector<ResultFile>& files, bool as_json) {
  HostsReport report;
  std::vector<std::string> programs;
  for (const ResultFile& f : files)
    if (std::find(programs.begin(), programs.end(), f.program) == programs.end())
      programs.push_back(f.program);
  std::string& out = report.text;
  json jprograms = json::array();
  for (const std::string& program : programs) {
    std::vector<const ResultFile*> runs;
    for (const ResultFile& f : files)
      if (f.program == program) runs.push_back(&f);
    if (!out.empty()) out += "\n";
    out += "hosts in " + runs_text(runs.size()) + " of " + program +
           ", each rank's rate against the median worker of its run\n";
    json jprogram{{"program", program}, {"runs", runs.size()}, {"workloads", json::array()}};
    std::map<std::string, std::set<std::string>> flagged;  // host: workloads
    for (const WorkloadFigures* kind : workload_kinds(runs)) {
      struct HostFigures {
        std::vector<double> relative;
        std::set<int> ranks;
        std::size_t runs = 0, runs_below = 0;
      };
      std::map<std::string, HostFigures> by_host;
      for (const ResultFile* f : runs)
        for (const WorkloadFigures& w : f->workloads) {
          if (w.title != kind->title || w.workers.empty()) continue;
          const double typical = median_worker_rate(w);
          if (std::isnan(typical)) continue;
          std::map<std::string, std::vector<double>> in_this_run;
          for (const WorkerFigures& worker : w.workers) {
            const double rate = worker.figures.rate.value;
            if (!std::isfinite(rate) || !(typical > 0)) continue;
            in_this_run[worker.host].push_back(rate / typical);
            by_host[worker.host].ranks.insert(worker.rank);
          }
          for (auto& [host, relative] : in_this_run) {
            HostFigures& h = by_host[host];
            ++h.runs;
            if (median(relative) < straggler_share) ++h.runs_below;
            h.relative.insert(h.relative.end(), relative.begin(), relative.end());
          }
        }
      if (by_host.empty()) continue;
      out += "\n" + kind->title + "\n  " + padded("host", 24) + padded("ranks", 7) +
             padded("median", 12) + padded("lowest", 12) + "below 90 %\n";
      json jw{{"title", kind->title}, {"hosts", json::array()}};
      for (const auto& [host, h] : by_host) {
        const double mid = median(h.relative);
        const double lowest = *std::min_element(h.relative.begin(), h.relative.end());
        const bool slow = mid < straggler_share;
        if (slow) flagged[host].insert(kind->title);
        out += "  " + padded(host, 24) + padded(std::to_string(h.ranks.size()), 7) +
               padded(six_digits(100 * mid) + " %", 12) +
               padded(six_digits(100 * lowest) + " %", 12) + "in " + std::to_string(h.runs_below) +
               " of " + runs_text(h.runs) + (slow ? "   FLAGGED" : "") + "\n";
        jw["hosts"].push_back({{"host", as_utf8(host)},
                               {"ranks", h.ranks.size()},
                               {"median_relative_rate", mid},
                               {"lowest_relative_rate", lowest},
                               {"runs", h.runs},
                               {"runs_below", h.runs_below},
                               {"flagged", slow}});
      }
      jprogram["workloads"].push_back(jw);
    }
    json jflagged = json::array();
    std::string flagged_text;
    for (const auto& [host, workloads] : flagged) {
      std::string list;
      for (const std::string& w : workloads) list += (list.empty() ? "" : ", ") + w;
      flagged_text += "  " + host + ": " + list + "\n";
      jflagged.push_back({{"host", as_utf8(host)}, {"workloads", workloads}});
    }
    out += "\nflagged hosts (median below " + six_digits(100 * straggler_share) +
           " % of their runs' median worker):" +
           (flagged_text.empty() ? std::string(" none\n") : "\n" + flagged_text);
    jprogram["flagged"] = jflagged;
    report.flagged = report.flagged || !flagged.empty();
    jprograms.push_back(jprogram);
  }
  if (as_json) out = json{{"programs", jprograms}}.dump(2) + "\n";
  return report;
}

}  // namespace benchreport
