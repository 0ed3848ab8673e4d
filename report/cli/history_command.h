// history: the runs of the history in time order, and where a figure changed.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "history_store.h"

namespace benchreport {

struct HistoryOptions {
  std::string db;  // --db; "" for BENCHREPORT_DB or the default
  std::string program, workload, host, since;
  std::size_t last = 0;
  bool as_json = false, fail_on_change = false;
};

void define_history(CLI::App& command, HistoryOptions& options);

// history's text or JSON, and with --fail-on-change what it found: a series' latest segment that
// is a loss, a series too short to judge. Copies passed over are said on standard error.
Outcome run_history(const HistoryOptions& options, const Given& given);

// The stored runs, each once: copies of one run that an earlier benchreport stored are passed
// over and counted in one line on `messages`.
std::vector<StoredRun> distinct_runs(const HistoryStore& store, std::ostream& messages);

}  // namespace benchreport
