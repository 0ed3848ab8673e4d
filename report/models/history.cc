#include "history.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "run_statistics.h"
#include "start_time.h"

namespace benchreport {

namespace {

std::optional<double> finite(double v) {
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}
std::optional<double> rate_of(const std::optional<Figure>& f) {
  return f ? finite(f->value) : std::nullopt;
}

// Each host's median worker rate over the run's median worker, in the order of its first worker.
std::vector<HostShare> host_shares(const WorkloadFigures& w, std::optional<double> median_worker) {
  std::vector<HostShare> shares;
  if (!median_worker || *median_worker <= 0) return shares;
  std::vector<std::pair<std::string, std::vector<double>>> rates;
  for (const WorkerFigures& worker : w.workers) {
    if (!std::isfinite(worker.figures.rate.value)) continue;
    auto it = std::find_if(rates.begin(), rates.end(),
                           [&](const auto& r) { return r.first == worker.host; });
    if (it == rates.end()) it = rates.insert(rates.end(), {worker.host, {}});
    it->second.push_back(worker.figures.rate.value);
  }
  for (auto& [host, values] : rates) shares.push_back({host, median(values) / *median_worker});
  return shares;
}

HistoryRun history_run(const StoredRun& stored, const WorkloadFigures& w) {
  HistoryRun run{.start_time = stored.start_time,
                 .file = stored.file.path,
                 .host = stored.file.host.value_or(""),
                 .single_phase = {},
                 .median_worker = {},
                 .overall = {},
                 .hosts = {}};
  if (w.single_phase) run.single_phase = finite(w.single_phase->rate.value);
  run.median_worker = finite(median_worker_rate(w));
  run.overall = rate_of(w.overall);
  run.hosts = host_shares(w, run.median_worker);
  const auto slowest = std::min_element(
      run.hosts.begin(), run.hosts.end(),
      [](const HostShare& a, const HostShare& b) { return a.relative < b.relative; });
  if (slowest != run.hosts.end()) run.slowest_host = *slowest;
  run.start_utc = stored.start_utc;
  return run;
}

HistoryWorkload& workload_in(HistoryGroup& group, const WorkloadFigures& w) {
  for (HistoryWorkload& known : group.workloads)
    if (known.title == w.title) return known;
  return group.workloads.emplace_back(HistoryWorkload{.title = w.title,
                                                      .unit = w.unit,
                                                      .printed_unit = w.printed_unit,
                                                      .printed_scale = w.printed_scale,
                                                      .runs = {},
                                                      .series = {}});
}

// Each stored run's group among the runs the filter keeps: a build of other counts, or another
// build, is never pooled.
std::map<const ResultFile*, const Group*> group_of_run(const std::vector<Group>& groups) {
  std::map<const ResultFile*, const Group*> of;
  for (const Group& g : groups)
    for (const ResultFile* f : g.files) of[f] = &g;
  return of;
}

// The group's place in the history, added when a run of it is first shown.
HistoryGroup& group_in(History& history, std::map<const Group*, std::size_t>& at, const Group& g) {
  const auto [it, added] = at.try_emplace(&g, history.groups.size());
  if (added)
    history.groups.push_back(HistoryGroup{.program = g.program,
                                          .version = g.version,
                                          .ranks = g.ranks,
                                          .build = g.build,
                                          .workloads = {}});
  return history.groups[it->second];
}

using Value = std::function<std::optional<double>(const HistoryRun&)>;

// The series' changes, found among its finite values, as indices into the runs. A run off the
// time line has no value in it: its order among the others is a guess.
void add_series(HistoryWorkload& w, const std::string& name, const Value& value,
                const ChangePointOptions& options) {
  std::vector<double> values;
  std::vector<std::size_t> at;
  HistorySeries series{name, {}, {}};
  for (std::size_t i = 0; i < w.runs.size(); ++i) {
    std::optional<double> v = value(w.runs[i]);
    if ((v && !std::isfinite(*v)) || !w.runs[i].start_utc) v.reset();
    series.values.push_back(v);
    if (v) {
      values.push_back(*v);
      at.push_back(i);
    }
  }
  if (values.empty()) return;
  for (const ChangePoint& c : change_points(values, options))
    if (c.first_after > 0 && c.first_after < at.size())
      series.changes.push_back({.first_after = at[c.first_after],
                                .median_before = c.median_before,
                                .median_after = c.median_after,
                                .relative_change = c.relative_change,
                                .p_value = c.p_value});
  w.series.push_back(std::move(series));
}

void find_changes(HistoryWorkload& w, const std::string& host, const ChangePointOptions& options) {
  if (!host.empty()) {
    add_series(
        w, "relative rate", [&](const HistoryRun& r) { return host_relative_rate(r, host); },
        options);
    return;
  }
  add_series(
      w, "single phase", [](const HistoryRun& r) { return r.single_phase; }, options);
  add_series(
      w, "median worker", [](const HistoryRun& r) { return r.median_worker; }, options);
  add_series(
      w, "overall", [](const HistoryRun& r) { return r.overall; }, options);
}

}  // namespace

bool same_workload(const std::string& title, const std::string& wanted) {
  const auto bare = [](std::string s) {
    if (!s.empty() && (s.back() == '.' || s.back() == ':')) s.pop_back();
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return bare(title) == bare(wanted);
}

History build_history(const std::vector<StoredRun>& runs, const HistoryFilter& filter,
                      const ChangePointOptions& options) {
  History history{filter.host, {}, {}};
  std::vector<const StoredRun*> kept;
  std::vector<const ResultFile*> kept_files;
  for (const StoredRun& stored : runs) {
    if (!filter.program.empty() && stored.file.program != filter.program) continue;
    if (filter.since && !stored.start_utc) {
      ++history.since_left_out;
      continue;
    }
    if (filter.since && *stored.start_utc < *filter.since) continue;
    kept.push_back(&stored);
    kept_files.push_back(&stored.file);
  }
  const std::vector<Group> groups = groups_of(kept_files);
  const std::map<const ResultFile*, const Group*> group_of = group_of_run(groups);
  std::map<const Group*, std::size_t> shown_at;
  for (const StoredRun* kept_run : kept) {
    const StoredRun& stored = *kept_run;
    for (const WorkloadFigures& w : stored.file.workloads) {
      if (!filter.workload.empty() && !same_workload(w.title, filter.workload)) continue;
      HistoryRun run = history_run(stored, w);
      if (!filter.host.empty() && !host_relative_rate(run, filter.host)) continue;
      HistoryGroup& group = group_in(history, shown_at, *group_of.at(&stored.file));
      workload_in(group, w).runs.push_back(std::move(run));
    }
  }
  for (HistoryGroup& g : history.groups)
    for (HistoryWorkload& w : g.workloads) {
      if (filter.last && w.runs.size() > filter.last)
        w.runs.erase(w.runs.begin(), w.runs.end() - std::ptrdiff_t(filter.last));
      find_changes(w, filter.host, options);
    }
  return history;
}

std::optional<double> host_relative_rate(const HistoryRun& run, const std::string& host) {
  for (const HostShare& s : run.hosts)
    if (s.host == host) return s.relative;
  return std::nullopt;
}

bool latest_segment_lost(const History& history) {
  for (const HistoryGroup& g : history.groups)
    for (const HistoryWorkload& w : g.workloads)
      for (const HistorySeries& s : w.series)
        if (!s.changes.empty() && s.changes.back().relative_change < 0) return true;
  return false;
}

std::size_t off_time_line(const HistoryWorkload& w) {
  return static_cast<std::size_t>(std::count_if(w.runs.begin(), w.runs.end(),
                                                [](const HistoryRun& r) { return !r.start_utc; }));
}

std::size_t finite_values(const HistorySeries& series) {
  return static_cast<std::size_t>(
      std::count_if(series.values.begin(), series.values.end(), [](const auto& v) { return v; }));
}

bool too_short_to_judge(const History& history, const HistorySeries& series) {
  return history.change_check && finite_values(series) < *history.change_check;
}

bool any_too_short(const History& history) {
  // A check over no runs at all judges nothing.
  if (history.change_check && history.groups.empty()) return true;
  for (const HistoryGroup& g : history.groups)
    for (const HistoryWorkload& w : g.workloads)
      for (const HistorySeries& s : w.series)
        if (too_short_to_judge(history, s)) return true;
  return false;
}

std::optional<std::int64_t> since_seconds(const std::string& date) {
  if (date.size() == 10) return utc_seconds(date + "T00:00:00");
  return utc_seconds(date);
}

}  // namespace benchreport
