#include "history_commands.h"

#include <limits>

#include "bounded_read.h"
#include "history.h"
#include "history_store.h"
#include "json_renderer.h"
#include "result_parser.h"
#include "run_copies.h"
#include "text_renderer.h"

namespace benchreport {

namespace {

// The stored run a file met, as messages name it: its file's name and its start.
std::string stored_run(const Recorded& r) {
  return "\"" + shown_path(r.stored_as) + "\"" +
         (r.stored_start.empty() ? "" : " of " + r.stored_start);
}

InputError contradiction(const ResultFile& file, const Recorded& r) {
  return InputError("record: " + shown_path(file.path) + " and the stored run " + stored_run(r) +
                    " claim one run but disagree in " + r.disagreement +
                    "; the history keeps the stored one");
}

}  // namespace

void record_runs(const HistoryCommands& command, std::ostream& messages) {
  for (const std::string& path : command.files)
    if (path == standard_input_name)
      throw InputError("record: standard input has no file to keep; give the file's name");
  Reading reading = read_runs({command.files}, false, true);
  for (const std::string& line : merged_copies_lines(reading.merged, command.list_copies))
    messages << "benchreport: " << line << "\n";
  const std::vector<ResultFile> files = std::move(reading.sides.front());
  const HistoryLocation at = history_location(command.db);
  HistoryStore store(at.path, true, at.default_place);
  // A file that contradicts a stored run is refused before anything is stored.
  for (const ResultFile& f : files)
    if (const Recorded r = store.check(f); r.what == Recorded::contradicting)
      throw contradiction(f, r);
  for (const ResultFile& f : files) {
    const Recorded r = store.record(f);
    if (r.what == Recorded::same_content)
      messages << "benchreport: recorded already, left as it is: " << shown_path(f.path) << "\n";
    if (r.what == Recorded::same_run)
      messages << "benchreport: recorded already as " << stored_run(r)
               << ", left as it is: " << shown_path(f.path) << "\n";
    // Another writer stored it since the check.
    if (r.what == Recorded::contradicting) throw contradiction(f, r);
  }
}

std::vector<StoredRun> distinct_runs(const HistoryStore& store, std::ostream& messages) {
  std::vector<StoredRun> runs = store.runs();
  if (const std::size_t copies = keep_one_copy_each(runs))
    messages << "benchreport: passed over " << copies << " duplicate "
             << (copies == 1 ? "copy" : "copies")
             << " of stored runs; the history shows each run once\n";
  return runs;
}

Outcome show_history(const HistoryCommands& command, std::string& text, std::ostream& messages) {
  HistoryFilter filter{.program = command.program,
                       .workload = command.workload,
                       .host = command.host,
                       .since = std::nullopt,
                       .last = command.last};
  if (!command.since.empty()) {
    filter.since = since_seconds(command.since);
    if (!filter.since)
      throw InputError("history: --since \"" + command.since +
                       "\" is not a date like 2026-12-01 or a time like 2026-12-01T08:00:00+01:00");
  }
  const HistoryStore store(history_path(command.db), false);
  const ChangePointOptions options;
  History history = build_history(distinct_runs(store, messages), filter, options);
  if (command.fail_on_change)
    history.change_check =
        shortest_changing_series(options).value_or(std::numeric_limits<std::size_t>::max());
  text = command.as_json ? to_json(history) : to_text(history);
  Outcome outcome;
  outcome.regressed = command.fail_on_change && latest_segment_lost(history);
  outcome.undecided = any_too_short(history);
  return outcome;
}

}  // namespace benchreport
