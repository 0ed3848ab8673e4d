// What a chart of one result file shows, as numbers and names: a panel per workload with its
// rates, how its workers are drawn (a bar per worker, a mark per host or the hosts'
// distribution), its outliers and its value axis. Renderers turn it into pixels and text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// Up to this many workers a bar each; up to this many hosts a mark each; beyond, a distribution.
inline constexpr std::size_t most_chart_bars = 32, most_chart_host_marks = 64;
// Outliers named in a panel; the others are counted.
inline constexpr std::size_t most_outliers_named = 10;

// How a panel draws its workers.
enum class ChartMode {
  no_workers,    // the file has no line per worker: the mean and the overall only
  bars,          // a bar per worker
  host_marks,    // a mark per host: its ranks' minimum, median and maximum
  distribution,  // the hosts sorted by their median, their ranks' range as a band
};

// One rate in the panel's printed unit, with the file's MB/sec figure when it has one.
struct ChartRate {
  double value = 0;
  std::optional<Figure> mib_per_second;
};

// One worker: its rate in the printed unit (not always finite) and as the file printed it;
// flagged when benchreport hosts flags its host in this workload.
struct ChartWorker {
  int rank = 0;
  std::string host;
  double rate = 0;
  std::string printed;
  bool flagged = false;
};

// One host's workers with a finite rate: the minimum, median and maximum in the printed unit;
// flagged as benchreport hosts flags it on this file alone.
struct ChartHostMark {
  std::string host;
  double min = 0, median = 0, max = 0;
  std::size_t ranks = 0;
  bool flagged = false;
};

// The value axis from 0 to top, a grid line every step (1, 2, 2.5 or 5 times a power of ten).
// It shows the bulk of the workers: a rate above bulk_reach times their upper quartile does not
// stretch it, and is drawn at its edge.
struct ChartAxis {
  double top = 1, step = 1;
};
inline constexpr double bulk_reach = 2;

struct ChartPanel {
  std::string title, printed_unit;
  double printed_scale = 1;  // a printed value times this is the rate
  // Rank 0's single phase and the mean per worker when finite; the overall when the file has it.
  std::optional<ChartRate> single_phase, mean, overall;
  ChartMode mode = ChartMode::no_workers;
  std::vector<ChartWorker> workers;  // in the file's order
  // Hosts with a finite rate: in order of first appearance, sorted by median in distribution.
  std::vector<ChartHostMark> hosts;
  // The median worker (NaN when no rate is finite); below outlier_share of it an outlier.
  double median_worker = 0, outlier_share = 0;
  std::vector<ChartWorker> outliers;  // slowest first, most_outliers_named at most
  std::size_t more_outliers = 0;      // outliers beyond those
  ChartAxis axis;
  std::vector<ChartWorker> beyond;         // the workers above the axis, fastest first
  std::vector<std::string> flagged_hosts;  // as benchreport hosts flags them, in its order
};

struct ChartModel {
  std::string program;
  int ranks = 0;
  std::optional<std::string> host;  // rank 0's, from the record or the file name, when known
  std::optional<std::string> start_time, zone;  // from the file name, when it has them
  std::vector<ChartPanel> panels;               // a panel per workload, in the file's order
  // A host is flagged when its ranks' median is below this share of the median worker; whether
  // a panel has one.
  double flag_threshold = 0;
  bool any_flagged = false;
};

// The chart of one file.
ChartModel chart_model(const ResultFile& file);

}  // namespace benchreport
