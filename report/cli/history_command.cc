#include "history_command.h"

#include <iostream>
#include <limits>

#include "history.h"
#include "run_copies.h"

namespace benchreport {

void define_history(CLI::App& command, HistoryOptions& o) {
  add_db(command, o.db);
  command.add_option("--program", o.program, "P: only runs of procbench or membench");
  command.add_option("--workload", o.workload, "W: only the workload titled W");
  command.add_option("--host", o.host,
                     "H: that host's rate relative to its runs' median worker, and its changes");
  add_json(command, o.as_json);
  command.add_option("--since", o.since, "DATE: only runs started then or later (YYYY-MM-DD)");
  command.add_option("--last", o.last, "N: only the latest N runs of each workload")
      ->check(run_count());
  command.add_flag("--fail-on-change", o.fail_on_change,
                   "exit status 4 when a series' latest segment is a significant loss, else 5 "
                   "when a series is too short for a change to be found");
}

std::vector<StoredRun> distinct_runs(const HistoryStore& store, std::ostream& messages) {
  std::vector<StoredRun> runs = store.runs();
  if (const std::size_t copies = keep_one_copy_each(runs))
    messages << program_name << ": passed over " << copies << " duplicate "
             << (copies == 1 ? "copy" : "copies")
             << " of stored runs; the history shows each run once\n";
  return runs;
}

Outcome run_history(const HistoryOptions& o, const Given&) {
  HistoryFilter filter{.program = o.program,
                       .workload = o.workload,
                       .host = o.host,
                       .since = std::nullopt,
                       .last = o.last};
  if (!o.since.empty()) {
    filter.since = since_seconds(o.since);
    if (!filter.since)
      throw InputError("history: --since \"" + o.since +
                       "\" is not a date like 2026-12-01 or a time like 2026-12-01T08:00:00+01:00");
  }
  const HistoryStore store(history_path(o.db), false);
  const ChangePointOptions options;
  History history = build_history(distinct_runs(store, std::cerr), filter, options);
  if (o.fail_on_change)
    history.change_check =
        shortest_changing_series(options).value_or(std::numeric_limits<std::size_t>::max());
  print(o.as_json ? to_json(history) : to_text(history));
  Outcome outcome;
  outcome.regressed = o.fail_on_change && latest_segment_lost(history);
  outcome.undecided = any_too_short(history);
  return outcome;
}

}  // namespace benchreport
