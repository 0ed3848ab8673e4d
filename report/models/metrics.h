// The latest figures of each program, version, rank count and build as metrics for a monitoring
// system: families of samples with a name, a help text, a type and labels, as Prometheus scrapes
// them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host_health.h"
#include "result_file.h"

namespace benchreport {

// One label of a sample; the value is UTF-8 (as_utf8 of the bytes a file holds), unescaped.
struct MetricLabel {
  std::string name, value;
};

struct MetricSample {
  std::vector<MetricLabel> labels;
  double value = 0;  // may be NaN or infinite, as a file printed it
};

// Every sample of one metric name. No two samples have the same labels.
struct MetricFamily {
  std::string name, help;
  std::string type = "gauge";
  std::vector<MetricSample> samples;
};

// What the files give: the families in a fixed order (those without a sample left out), and a
// message for each sample left out because its labels, as UTF-8, repeat an earlier one's.
struct Metrics {
  std::vector<MetricFamily> families;
  std::vector<std::string> left_out;
};

// The second a run started, since the epoch: from its run record's time with its offset, else
// from its file name's time when the name's zone fixes the offset ("UTC", "GMT", "+03",
// "-0330"); none otherwise (a zone's abbreviation such as "CET" names no single offset).
std::optional<double> run_start_seconds(const ResultFile& file);

// The latest run of each group (groups_of: each program, version, rank count and build), in the
// order of each one's first file. Latest by run_start_seconds; a run without a start is older
// than any with one; of runs that started at the same second (or both without a start) the one
// given later wins.
std::vector<const ResultFile*> latest_runs(const std::vector<ResultFile>& files);

// How the hosts are judged: over the latest `runs` runs of a group, as benchreport hosts judges
// them (threshold, min_runs), so that one noisy run flags no host.
struct MetricsOptions {
  std::size_t runs = 5;
  HostCheckOptions hosts{straggler_share, 3, nullptr};
};

// The metrics of the latest runs: their start, each phase's seconds, rate and bandwidth, the
// improvement, and each host's relative rate in that run; each host's flag as benchreport hosts
// judges the group's latest runs, and over how many runs it judged.
Metrics metrics_of(const std::vector<ResultFile>& files, const MetricsOptions& options = {});

}  // namespace benchreport
