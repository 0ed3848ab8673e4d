#include "history_side.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "number_text.h"

namespace benchreport {

bool names_history(std::string_view argument) { return argument.starts_with(history_side_prefix); }

namespace {

std::size_t run_count_of(const std::string& given, const std::string& text) {
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n == 0)
    throw InputError(given + "last=\"" + terminal_text(text) +
                     "\" is not a number of runs, at least 1");
  return n;
}

bool ran_on(const ResultFile& run, const std::string& host) {
  if (rank_0_host(run) == host) return true;
  for (const WorkloadFigures& w : run.workloads)
    for (const auto& worker : w.workers)
      if (worker.host == host) return true;
  return false;
}

}  // namespace

HistorySide history_side(std::string_view argument) {
  const std::string given = "compare: \"" + terminal_text(argument) + "\": ";
  std::string_view rest = argument.substr(history_side_prefix.size());
  const std::size_t question = rest.find('?');
  HistorySide side{std::string(rest.substr(0, question)), {}};
  if (side.path.empty())
    throw InputError(given + "name the history's file after \"db:\", as db:PATH?program=membench");
  if (question == std::string_view::npos) return side;
  std::map<std::string, std::string, std::less<>> pairs;
  for (std::string_view query = rest.substr(question + 1); !query.empty();) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
      throw InputError(given + "\"" + terminal_text(pair) + "\" is not key=value");
    const std::string key(pair.substr(0, eq)), value(pair.substr(eq + 1));
    if (key != "program" && key != "workload" && key != "host" && key != "since" && key != "last")
      throw InputError(given + "unknown key \"" + terminal_text(key) +
                       "\"; the keys are program, workload, host, since and last");
    if (!pairs.emplace(key, value).second)
      throw InputError(given + "\"" + key + "\" is given twice");
    if (value.empty()) throw InputError(given + key + " has no value");
  }
  for (const auto& [key, value] : pairs) {
    if (key == "program") {
      if (value != "procbench" && value != "membench")
        throw InputError(given + "program=\"" + terminal_text(value) +
                         "\" is not procbench or membench");
      side.filter.program = value;
    } else if (key == "workload") {
      side.filter.workload = value;
    } else if (key == "host") {
      side.filter.host = value;
    } else if (key == "since") {
      side.filter.since = since_seconds(value);
      if (!side.filter.since)
        throw InputError(given + "since=\"" + terminal_text(value) +
                         "\" is not a date like 2026-12-01 or a time like "
                         "2026-12-01T08:00:00+01:00");
    } else {
      side.filter.last = run_count_of(given, value);
    }
  }
  return side;
}

std::vector<ResultFile> selected_runs(const std::vector<StoredRun>& runs,
                                      const HistoryFilter& filter) {
  std::vector<ResultFile> selected;
  for (const StoredRun& stored : runs) {
    if (!filter.program.empty() && stored.file.program != filter.program) continue;
    if (filter.since && !(stored.start_utc && *stored.start_utc >= *filter.since)) continue;
    if (!filter.host.empty() && !ran_on(stored.file, filter.host)) continue;
    ResultFile run = stored.file;
    if (!filter.workload.empty()) {
      std::erase_if(run.workloads, [&](const WorkloadFigures& w) {
        return !same_workload(w.title, filter.workload);
      });
      if (run.workloads.empty()) continue;
    }
    selected.push_back(std::move(run));
  }
  if (filter.last == 0) return selected;
  // The history's order puts the latest last; keep the last N of each program.
  std::map<std::string, std::size_t> kept;
  std::vector<ResultFile> latest;
  for (auto run = selected.rbegin(); run != selected.rend(); ++run)
    if (kept[run->program]++ < filter.last) latest.push_back(std::move(*run));
  std::reverse(latest.begin(), latest.end());
  return latest;
}

}  // namespace benchreport
