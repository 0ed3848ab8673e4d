// The history of runs as a reader asks for it: per program, version, rank count and build, and per
// workload, each run's figures in time order, and the points where a figure's level changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "change_points.h"
#include "history_store.h"
#include "run_groups.h"

namespace benchreport {

// A host's rate in one run over its run's median worker: the median of its workers' rates.
struct HostShare {
  std::string host;
  double relative = 0;
};

// One run in one workload; a rate is absent where the run has none that is finite.
struct HistoryRun {
  std::string start_time;  // as recorded; "" when unknown
  std::string file;        // the result file's name
  std::string host;        // rank 0's
  std::optional<double> single_phase, median_worker, overall;
  std::vector<HostShare> hosts;  // in the order of their first worker
  // Seconds since 1970 UTC; none when the run's instant is unknown (no start, or one without
  // its offset): such a run is shown first, off the time line, and is in no series.
  std::optional<std::int64_t> start_utc = std::nullopt;
  // The host furthest below the median worker (the first of them); none without a host share.
  std::optional<HostShare> slowest_host = std::nullopt;
};

// A change of one series: between runs[first_after - 1] and runs[first_after] of its workload.
struct HistoryChange {
  std::size_t first_after = 0;  // index into the workload's runs
  double median_before = 0, median_after = 0, relative_change = 0, p_value = 1;
};

// The series a change is found in: "single phase", "median worker", "overall", or a host's
// "relative rate".
struct HistorySeries {
  std::string name;
  std::vector<std::optional<double>> values;  // one per run of its workload; none where not finite
  std::vector<HistoryChange> changes;
};

struct HistoryWorkload {
  std::string title, unit, printed_unit;
  double printed_scale = 1;
  std::vector<HistoryRun> runs;
  std::vector<HistorySeries> series;  // each that has a finite value in some run
};

struct HistoryGroup {
  std::string program, version;
  int ranks = 0;
  GroupBuild build;
  std::vector<HistoryWorkload> workloads;  // in the order of the first run with each
};

// Which runs are shown and which series are followed.
struct HistoryFilter {
  std::string program, workload;  // "" for every one; a workload as titled, in any case, its final
                                  // "." or ":" optional
  std::string host;               // "": the run's series; else that host's relative rate only
  std::optional<std::int64_t> since;  // the earliest start, seconds since 1970 UTC
  std::size_t last = 0;               // the latest N runs of each workload; 0 for all
};

struct History {
  std::string host;                  // the filter's
  std::vector<HistoryGroup> groups;  // in the order of their first run
  // With a check for changes (--fail-on-change): the fewest finite values in which a change can
  // be found (the largest size_t when none can); a series with fewer cannot be judged.
  std::optional<std::size_t> change_check;
  // The runs --since left out because their instant is unknown: it cannot say they are later.
  std::size_t since_left_out = 0;
};

// The history of the stored runs (in time order), their change points found among the runs
// shown.
History build_history(const std::vector<StoredRun>& runs, const HistoryFilter& filter,
                      const ChangePointOptions& options = {});

// The host's rate relative to the run's median worker; none when it ran no worker with a finite
// rate in the run.
std::optional<double> host_relative_rate(const HistoryRun& run, const std::string& host);

// Whether some series' latest change is a loss: its last segment below the one before.
bool latest_segment_lost(const History& history);

// How many of the workload's runs have no known instant: the first ones.
std::size_t off_time_line(const HistoryWorkload& w);

// The series' finite values.
std::size_t finite_values(const HistorySeries& series);

// With a check for changes: whether the series has too few finite values for a change to be found.
bool too_short_to_judge(const History& history, const HistorySeries& series);

// Whether some series is too short to judge, or with a check no run matched: history
// --fail-on-change then exits with 5, unless a series' latest segment is a loss.
bool any_too_short(const History& history);

// "Low speeds:" matches "low speeds" and "Low speeds:": case and a final "." or ":" aside.
bool same_workload(const std::string& title, const std::string& wanted);

// The start of --since: "YYYY-MM-DD" (midnight UTC) or a time utc_seconds reads; none for
// other text.
std::optional<std::int64_t> since_seconds(const std::string& date);

}  // namespace benchreport
