// Statistics over repeated runs of one program, and one group of runs against another.
#include <algorithm>
#include <map>

#include "outputs.h"
#include "result_parser.h"

namespace benchreport {

namespace {

// A worker below this share of its run's median worker is a straggler.
constexpr double straggler_share = 0.9;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// One figure of a workload across the files: single phase, overall or mean.
struct Series {
  const char* name;
  std::optional<Figure> (*pick)(const WorkloadFigures&);
};

const Series series[] = {
    {"single phase",
     [](const WorkloadFigures& w) {
       return w.single_phase ? std::optional(w.single_phase->rate) : std::nullopt;
     }},
    {"overall", [](const WorkloadFigures& w) { return w.overall; }},
    {"mean", [](const WorkloadFigures& w) { return w.mean; }},
};

std::vector<double> values_of(const std::vector<ResultFile>& files, const std::string& title,
                              const Series& s) {
  std::vector<double> v;
  for (const ResultFile& f : files)
    for (const WorkloadFigures& w : f.workloads)
      if (w.title == title)
        if (const auto figure = s.pick(w)) v.push_back(figure->value);
  return v;
}

// The workloads in the order of the first file that has each.
std::vector<const WorkloadFigures*> workload_kinds(const std::vector<ResultFile>& files) {
  std::vector<const WorkloadFigures*> kinds;
  for (const ResultFile& f : files)
    for (const WorkloadFigures& w : f.workloads)
      if (std::none_of(kinds.begin(), kinds.end(),
                       [&](const WorkloadFigures* k) { return k->title == w.title; }))
        kinds.push_back(&w);
  return kinds;
}

const std::string& one_program(const std::vector<ResultFile>& files, const char* what) {
  for (const ResultFile& f : files)
    if (f.program != files.front().program)
      throw MixedProgramsError(std::string(what) + ": the files come from different programs (" +
                               files.front().program + " in \"" + shown_path(files.front().path) +
                               "\", " + f.program + " in \"" + shown_path(f.path) + "\")");
  return files.front().program;
}

// A blank line, then the workload and how its rates are printed.
std::string heading(const WorkloadFigures& w) {
  std::string h = "\n";
  h += w.title + " (" + w.printed_unit + ")\n";
  return h;
}

}  // namespace

std::string summary(const std::vector<ResultFile>& files) {
  const std::string& program = one_program(files, "summary");
  std::string out = std::to_string(files.size()) + (files.size() == 1 ? " run" : " runs") + " of " +
                    program + "\n";
  for (const WorkloadFigures* kind : workload_kinds(files)) {
    const double scale = kind->printed_scale;
    out += heading(*kind);
    out += "  " + padded("", 14) + padded("min", 12) + padded("median", 12) + padded("max", 12) +
           "runs\n";
    for (const Series& s : series) {
      std::vector<double> v = values_of(files, kind->title, s);
      if (v.empty()) continue;
      const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      out += "  " + padded(s.name, 14) + padded(six_digits(*lo / scale), 12) +
             padded(six_digits(median(v) / scale), 12) + padded(six_digits(*hi / scale), 12) +
             std::to_string(v.size()) + "\n";
    }

    std::map<int, std::vector<double>> by_rank;
    std::string stragglers;
    for (const ResultFile& f : files)
      for (const WorkloadFigures& w : f.workloads) {
        if (w.title != kind->title || w.workers.empty()) continue;
        std::vector<double> rates;
        for (const WorkerFigures& worker : w.workers) {
          rates.push_back(worker.figures.rate.value);
          by_rank[worker.rank].push_back(worker.figures.rate.value);
        }
        const double typical = median(rates);
        for (const WorkerFigures& worker : w.workers)
          if (worker.figures.rate.value < straggler_share * typical)
            stragglers += "    rank " + std::to_string(worker.rank) + " @" + worker.host + ": " +
                          six_digits(worker.figures.rate.value / scale) + ", " +
                          six_digits(100 * worker.figures.rate.value / typical) +
                          " % of the median worker " + six_digits(typical / scale) + ", in \"" +
                          shown_path(f.path) + "\"\n";
      }
    if (by_rank.empty()) continue;
    out += "  per worker rank, across runs:\n";
    for (const auto& [rank, v] : by_rank) {
      const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      const double mid = median(v);
      out += "    rank " + padded(std::to_string(rank), 6) + "min " +
             padded(six_digits(*lo / scale), 10) + "median " + padded(six_digits(mid / scale), 10) +
             "max " + padded(six_digits(*hi / scale), 10) + "spread " +
             six_digits(mid > 0 ? 100 * (*hi - *lo) / mid : 0) + " %\n";
    }
    out += "  stragglers (below " + six_digits(100 * straggler_share) +
           " % of their run's median worker):" +
           (stragglers.empty() ? std::string(" none\n") : "\n" + stragglers);
  }
  return out;
}

std::string compare(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b) {
  const std::string& program = one_program(a, "compare");
  if (one_program(b, "compare") != program)
    throw MixedProgramsError("compare: A holds " + program + " runs and B " + b.front().program +
                             " runs");
  std::string out = program + ": B (" + std::to_string(b.size()) + " runs) against A (" +
                    std::to_string(a.size()) + " runs), medians; higher rates are better\n";
  for (const WorkloadFigures* kind : workload_kinds(a)) {
    std::string lines;
    for (const Series& s : series) {
      const std::vector<double> va = values_of(a, kind->title, s),
                                vb = values_of(b, kind->title, s);
      if (va.empty() || vb.empty()) continue;
      const double ma = median(va), mb = median(vb), ratio = mb / ma;
      const char* better = ratio > 1 ? "B is better" : ratio < 1 ? "A is better" : "equal";
      lines += "  " + padded(s.name, 14) + "A " + padded(six_digits(ma / kind->printed_scale), 12) +
               "B " + padded(six_digits(mb / kind->printed_scale), 12) + "B/A " +
               padded(six_digits(ratio), 10) + better + "\n";
    }
    if (lines.empty()) continue;
    out += heading(*kind) + lines;
  }
  return out;
}

}  // namespace benchreport
