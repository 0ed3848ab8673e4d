// A side of compare taken from the history: one argument, "db:PATH?program=membench&host=node3&
// since=2026-12-01&last=20", with history's own filter names, so that a side merges runs
// recorded over time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history.h"
#include "history_store.h"
#include "result_file.h"

namespace benchreport {

// What a "db:" argument names: the database, and which of its runs.
struct HistorySide {
  std::string path;  // as given, a file's path (never a URI)
  HistoryFilter filter;
};

inline constexpr std::string_view history_side_prefix = "db:";

// Whether the argument names runs of a history rather than a file; "./db:x" is a file.
bool names_history(std::string_view argument);

// The argument's database and filters: after the first "?", key=value pairs apart by "&", each
// key once, of program (procbench or membench), workload, host, since (as history's --since) and
// last (a number of runs, at least 1). Throws InputError naming what cannot work: an empty path,
// an unknown or repeated key, a pair without "=", or a bad value.
HistorySide history_side(std::string_view argument);

// The stored runs (in the history's order) that the filter selects: of the program; of the runs
// with a rank on the host; started at `since` or later (a run without a known instant cannot be
// said to be later, and is left out); the latest `last` of each program; each with only the
// workload named, and none without it.
std::vector<ResultFile> selected_runs(const std::vector<StoredRun>& runs,
                                      const HistoryFilter& filter);

}  // namespace benchreport
