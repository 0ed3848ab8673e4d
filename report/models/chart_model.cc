// A chart's numbers: each workload's rates in its printed unit, the drawing mode its size calls
// for, the host marks, the outliers and the value axis.
#include "chart_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "host_health.h"
#include "run_statistics.h"

namespace benchreport {

namespace {

// The axis reaches this far above the highest value, room for the labels over the bars.
constexpr double headroom = 1.12;

// A round step (1, 2, 2.5 or 5 times a power of ten) giving about five ticks up to top.
double tick_step(double top) {
  const double raw = top / 5, power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

ChartWorker chart_worker(const WorkerFigures& worker, double scale) {
  return {.rank = worker.rank,
          .host = worker.host,
          .rate = worker.figures.rate.value / scale,
          .printed = worker.figures.rate.printed};
}

// Each host's finite rates, the hosts in order of first appearance.
std::vector<ChartHostMark> host_marks(const WorkloadFigures& w, double scale) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> rates;
  for (const WorkerFigures& worker : w.workers) {
    if (!rates.count(worker.host)) order.push_back(worker.host);
    const double v = worker.figures.rate.value / scale;
    auto& list = rates[worker.host];
    if (std::isfinite(v)) list.push_back(v);
  }
  std::vector<ChartHostMark> marks;
  for (const std::string& host : order) {
    const std::vector<double>& v = rates[host];
    if (v.empty()) continue;
    marks.push_back({.host = host,
                     .min = *std::min_element(v.begin(), v.end()),
                     .median = median(v),
                     .max = *std::max_element(v.begin(), v.end()),
                     .ranks = v.size()});
  }
  return marks;
}

// The highest rate the axis must show: bulk_reach times the workers' upper quartile; without
// finite worker rates, no bound.
double bulk_limit(const WorkloadFigures& w, double scale) {
  std::vector<double> rates;
  for (const WorkerFigures& worker : w.workers)
    if (std::isfinite(worker.figures.rate.value))
      rates.push_back(worker.figures.rate.value / scale);
  if (rates.empty()) return INFINITY;
  std::sort(rates.begin(), rates.end());
  const double upper_quartile = rates[(rates.size() - 1) * 3 / 4];
  return upper_quartile > 0 ? bulk_reach * upper_quartile : INFINITY;
}

// From 0 to a round value above every finite worker rate and the two lines within the bulk.
ChartAxis value_axis(const WorkloadFigures& w, const ChartPanel& p) {
  const double limit = bulk_limit(w, p.printed_scale);
  double highest = 0;
  for (const WorkerFigures& worker : w.workers) {
    const double v = worker.figures.rate.value / p.printed_scale;
    if (std::isfinite(v) && v <= limit) highest = std::max(highest, v);
  }
  for (const std::optional<ChartRate>& line : {p.single_phase, p.mean})
    if (line && line->value <= limit) highest = std::max(highest, line->value);
  if (highest <= 0) highest = 1;
  const double step = tick_step(highest * headroom);
  return {std::ceil(highest * headroom / step) * step, step};
}

// The workers above the axis, fastest first.
std::vector<ChartWorker> beyond_the_axis(const ChartPanel& p) {
  std::vector<ChartWorker> beyond;
  for (const ChartWorker& worker : p.workers)
    if (std::isfinite(worker.rate) && worker.rate > p.axis.top) beyond.push_back(worker);
  std::stable_sort(beyond.begin(), beyond.end(),
                   [](const ChartWorker& a, const ChartWorker& b) { return a.rate > b.rate; });
  return beyond;
}

// The hosts benchreport hosts flags in this workload of this file alone.
std::vector<std::string> flagged_in(const HostHealth& health, const std::string& title) {
  std::vector<std::string> flagged;
  for (const ProgramHosts& program : health.programs)
    for (const HostWorkload& w : program.workloads)
      if (w.title == title)
        for (const HostRates& h : w.hosts)
          if (h.flagged) flagged.push_back(h.host);
  return flagged;
}

// Each worker, outlier and host mark of a flagged host marked.
void mark_flagged(ChartPanel& p) {
  const auto flagged = [&](const std::string& host) {
    return std::find(p.flagged_hosts.begin(), p.flagged_hosts.end(), host) != p.flagged_hosts.end();
  };
  for (ChartWorker& worker : p.workers) worker.flagged = flagged(worker.host);
  for (ChartWorker& worker : p.outliers) worker.flagged = flagged(worker.host);
  for (ChartHostMark& m : p.hosts) m.flagged = flagged(m.host);
}

// The workers below outlier_share of the median worker, slowest first.
void find_outliers(const WorkloadFigures& w, ChartPanel& p) {
  std::vector<const WorkerFigures*> outliers;
  for (const WorkerFigures& worker : w.workers)
    if (std::isfinite(worker.figures.rate.value) &&
        worker.figures.rate.value / p.printed_scale < p.outlier_share * p.median_worker)
      outliers.push_back(&worker);
  std::sort(outliers.begin(), outliers.end(), [](const WorkerFigures* a, const WorkerFigures* b) {
    return a->figures.rate.value < b->figures.rate.value;
  });
  const std::size_t named = std::min(outliers.size(), most_outliers_named);
  for (std::size_t i = 0; i < named; ++i)
    p.outliers.push_back(chart_worker(*outliers[i], p.printed_scale));
  p.more_outliers = outliers.size() - named;
}

ChartPanel chart_panel(const WorkloadFigures& w, const HostHealth& health) {
  ChartPanel p;
  p.title = w.title;
  p.printed_unit = w.printed_unit;
  p.printed_scale = w.printed_scale;
  const double scale = w.printed_scale;
  if (w.single_phase && std::isfinite(w.single_phase->rate.value))
    p.single_phase = ChartRate{w.single_phase->rate.value / scale, w.single_phase->mib_per_second};
  if (w.mean && std::isfinite(w.mean->value))
    p.mean = ChartRate{w.mean->value / scale, w.mean_mib_per_second};
  if (w.overall) p.overall = ChartRate{w.overall->value / scale, w.overall_mib_per_second};

  for (const WorkerFigures& worker : w.workers) p.workers.push_back(chart_worker(worker, scale));
  p.hosts = host_marks(w, scale);
  if (w.workers.empty()) {
    p.mode = ChartMode::no_workers;
  } else if (w.workers.size() <= most_chart_bars) {
    p.mode = ChartMode::bars;
  } else if (p.hosts.size() <= most_chart_host_marks) {
    p.mode = ChartMode::host_marks;
  } else {
    p.mode = ChartMode::distribution;
    std::sort(p.hosts.begin(), p.hosts.end(),
              [](const ChartHostMark& a, const ChartHostMark& b) { return a.median < b.median; });
  }
  p.median_worker = median_worker_rate(w) / scale;
  p.outlier_share = straggler_share;
  find_outliers(w, p);
  p.flagged_hosts = flagged_in(health, w.title);
  mark_flagged(p);
  p.axis = value_axis(w, p);
  p.beyond = beyond_the_axis(p);
  return p;
}

}  // namespace

ChartModel chart_model(const ResultFile& file) {
  ChartModel model{.program = file.program,
                   .ranks = file.ranks,
                   .host = {},
                   .start_time = file.start_time,
                   .zone = file.zone,
                   .panels = {}};
  // Rank 0's host as every output names it: the record's, else the file name's.
  if (const std::string host = rank_0_host(file); !host.empty()) model.host = host;
  const HostHealth health = check_hosts({file});
  for (const WorkloadFigures& w : file.workloads) model.panels.push_back(chart_panel(w, health));
  model.flag_threshold = health.options.threshold;
  model.any_flagged = std::any_of(model.panels.begin(), model.panels.end(),
                                  [](const ChartPanel& p) { return !p.flagged_hosts.empty(); });
  return model;
}

}  // namespace benchreport
