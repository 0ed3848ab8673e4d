#include "metrics.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "host_health.h"
#include "number_text.h"
#include "run_groups.h"
#include "start_time.h"

namespace benchreport {

namespace {

// The result files print bandwidth in MiB per second.
constexpr double bytes_per_mib = 1024.0 * 1024.0;

// The families in the order they are written, each with its help text.
enum Family {
  start,
  elapsed,
  rate,
  bandwidth,
  improvement,
  host_relative,
  host_flagged,
  judged_runs,
  host_wrong_result,
  count
};

const char* const family_names[count][2] = {
    {"kelvary_run_start_timestamp_seconds",
     "When the run started, in seconds since the epoch (from its run record, else its file name)"},
    {"kelvary_elapsed_seconds", "Seconds a phase of a workload took on a rank"},
    {"kelvary_rate_per_second",
     "Operations per second of a workload (executions or allocations, as the workload counts "
     "them): a rank's phase, the overall rate of the workers, or their mean"},
    {"kelvary_bandwidth_bytes_per_second",
     "Bytes per second a memory workload moved: a rank's phase, the workers overall, or their "
     "mean"},
    {"kelvary_improvement_ratio", "The workers' overall rate over rank 0's single phase"},
    {"kelvary_host_relative_rate_ratio",
     "Median of a host's ranks' rates over the run's median worker (rank 0's single phase for a "
     "host that ran no worker), as benchreport hosts computes it"},
    {"kelvary_host_flagged",
     "1 when benchreport hosts flags the host in the workload over the latest runs "
     "(kelvary_host_judged_runs of them; the median of its relative rates below the threshold), "
     "else 0"},
    {"kelvary_host_judged_runs",
     "How many of the latest runs the host flags were judged over; with fewer than "
     "metrics --min-runs no host is flagged"},
    {"kelvary_host_wrong_result",
     "1 when a rank on the host failed its checks after its timing (a known answer, or a digest "
     "its alike ranks disagree with) in any of the latest runs, as benchreport hosts names wrong "
     "results, else 0; only hosts of runs whose records hold checks (none: not checked)"},
};

std::optional<double> optional_double(std::optional<std::int64_t> seconds) {
  if (!seconds) return std::nullopt;
  return static_cast<double>(*seconds);
}

// Builds the families, each sample with the run's own labels first.
class Builder {
 public:
  Builder() {
    for (int f = 0; f < count; ++f)
      families_.push_back(
          {.name = family_names[f][0], .help = family_names[f][1], .type = "gauge", .samples = {}});
  }

  // A group's latest runs, oldest first: the figures of the last, the flags over them all.
  void group(const std::vector<const ResultFile*>& runs, const HostCheckOptions& options,
             const std::optional<std::string>& build) {
    const ResultFile& file = *runs.back();
    run_labels_ = {{"program", as_utf8(file.program)},
                   {"version", as_utf8(file.version)},
                   {"ranks", std::to_string(file.ranks)}};
    if (build) run_labels_.push_back({"build", as_utf8(*build)});
    if (const std::optional<double> at = run_start_seconds(file)) add(start, {}, *at);
    for (const WorkloadFigures& w : file.workloads) workload(file, w);
    relative_rates(file);
    flags(runs, options);
  }

  Metrics done() {
    Metrics m;
    for (MetricFamily& f : families_)
      if (!f.samples.empty()) m.families.push_back(std::move(f));
    m.left_out = std::move(left_out_);
    return m;
  }

 private:
  void add(Family f, std::vector<MetricLabel> labels, double value) {
    labels.insert(labels.begin(), run_labels_.begin(), run_labels_.end());
    std::string key;
    for (const MetricLabel& l : labels) key += l.name + '\0' + l.value + '\0';
    if (!seen_[f].insert(key).second) {
      std::string told;
      for (const MetricLabel& l : labels)
        told += (told.empty() ? "" : ",") + l.name + "=" + l.value;
      left_out_.push_back(families_[f].name + "{" + terminal_text(told) +
                          "}: the labels repeat an earlier sample's as UTF-8");
      return;
    }
    families_[f].samples.push_back({std::move(labels), value});
  }

  // One phase of a rank (rank < 0: the workers together, named by `phase`).
  void phase(const std::string& workload, const char* phase, int rank, const std::string& host,
             const std::optional<Figure>& seconds, const std::optional<Figure>& rate_figure,
             const std::optional<Figure>& mib) {
    std::vector<MetricLabel> labels{{"workload", as_utf8(workload)}, {"phase", phase}};
    if (rank >= 0) labels.push_back({"rank", std::to_string(rank)});
    if (rank >= 0 && !host.empty()) labels.push_back({"host", as_utf8(host)});
    if (seconds) add(elapsed, labels, seconds->value);
    if (rate_figure) add(rate, labels, rate_figure->value);
    if (mib) add(bandwidth, labels, mib->value * bytes_per_mib);
  }

  void workload(const ResultFile& file, const WorkloadFigures& w) {
    if (w.single_phase)
      phase(w.title, "single_phase", 0, rank_0_host(file), w.single_phase->seconds,
            w.single_phase->rate, w.single_phase->mib_per_second);
    for (const WorkerFigures& worker : w.workers)
      phase(w.title, "worker", worker.rank, worker.host, worker.figures.seconds,
            worker.figures.rate, worker.figures.mib_per_second);
    phase(w.title, "overall", -1, "", std::nullopt, w.overall, w.overall_mib_per_second);
    phase(w.title, "mean", -1, "", std::nullopt, w.mean, w.mean_mib_per_second);
    if (w.improvement) add(improvement, {{"workload", as_utf8(w.title)}}, w.improvement->value);
  }

  // The run alone, so that each figure is that run's.
  void relative_rates(const ResultFile& file) {
    for (const ProgramHosts& p : check_hosts({file}).programs)
      for (const HostWorkload& w : p.workloads)
        for (const HostRates& h : w.hosts) add(host_relative, host_labels(w, h), h.median);
  }

  // The verdict of benchreport hosts over the runs, as an alert should follow it.
  void flags(const std::vector<const ResultFile*>& runs, const HostCheckOptions& options) {
    std::vector<ResultFile> judged;
    for (const ResultFile* f : runs) judged.push_back(*f);
    add(judged_runs, {}, double(judged.size()));
    for (const ProgramHosts& p : check_hosts(judged, options).programs) {
      for (const HostWorkload& w : p.workloads)
        for (const HostRates& h : w.hosts) add(host_flagged, host_labels(w, h), h.flagged ? 1 : 0);
      wrong_results(runs, p.wrong_results);
    }
  }

  // Every host a record's checks name, in the order of its first rank; never a sample for a host
  // that was not checked, which is no sign of a correct one.
  void wrong_results(const std::vector<const ResultFile*>& runs, const WrongResults& found) {
    std::set<std::string> wrong;
    for (const WrongResult& w : found.wrong) wrong.insert(w.host);
    std::vector<std::string> hosts;
    for (const ResultFile* f : runs)
      if (f->record && f->record->checks)
        for (const RankCheckRecord& r : *f->record->checks)
          if (std::find(hosts.begin(), hosts.end(), r.host) == hosts.end()) hosts.push_back(r.host);
    for (const std::string& host : hosts)
      add(host_wrong_result, {{"host", as_utf8(host)}}, wrong.count(host) ? 1 : 0);
  }

  static std::vector<MetricLabel> host_labels(const HostWorkload& w, const HostRates& h) {
    return {{"workload", as_utf8(w.title)},
            {"phase", h.single_phase ? "single_phase" : "worker"},
            {"host", as_utf8(h.host)}};
  }

  std::vector<MetricFamily> families_;
  std::vector<MetricLabel> run_labels_;
  std::set<std::string> seen_[count];
  std::vector<std::string> left_out_;
};

}  // namespace

std::optional<double> run_start_seconds(const ResultFile& file) {
  if (file.record) {
    const std::string& t = file.record->start_time;
    // A record's start without its offset is left to the file name.
    if (t.size() > 19) return optional_double(utc_seconds(t));
  }
  if (file.start_time && file.zone)
    return optional_double(utc_seconds(*file.start_time, *file.zone));
  return std::nullopt;
}

namespace {

// A group's runs in time order, the latest `count` of them.
std::vector<const ResultFile*> latest_of(const Group& g, std::size_t count) {
  std::vector<const ResultFile*> runs = g.files;
  // Stable: of runs that started at the same second, or both without a start, the one given
  // later is the later. nullopt is below every start.
  std::stable_sort(runs.begin(), runs.end(), [](const ResultFile* a, const ResultFile* b) {
    return run_start_seconds(*a) < run_start_seconds(*b);
  });
  if (runs.size() > count) runs.erase(runs.begin(), runs.end() - std::ptrdiff_t(count));
  return runs;
}

}  // namespace

std::vector<const ResultFile*> latest_runs(const std::vector<ResultFile>& files) {
  std::vector<const ResultFile*> latest;
  for (const Group& g : groups_of(files)) latest.push_back(latest_of(g, 1).back());
  return latest;
}

Metrics metrics_of(const std::vector<ResultFile>& files, const MetricsOptions& options) {
  const std::vector<Group> groups = groups_of(files);
  // A build's label where its program, version and rank count have another build: their
  // samples would repeat each other's labels without it.
  std::map<std::tuple<std::string, std::string, int>, int> builds;
  for (const Group& g : groups) ++builds[{g.program, g.version, g.ranks}];
  Builder builder;
  for (const Group& g : groups)
    builder.group(latest_of(g, std::max<std::size_t>(options.runs, 1)), options.hosts,
                  builds[{g.program, g.version, g.ranks}] > 1 ? std::optional(g.build.distinction)
                                                              : std::nullopt);
  return builder.done();
}

}  // namespace benchreport
