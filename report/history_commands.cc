#include "history_commands.h"

#include <limits>

#include "bounded_read.h"
#include "history.h"
#include "history_store.h"
#include "json_renderer.h"
#include "result_parser.h"
#include "sha256.h"
#include "text_renderer.h"

namespace benchreport {

void record_runs(const HistoryCommands& command, std::ostream& messages) {
  for (const std::string& path : command.files)
    if (path == standard_input_name)
      throw InputError("record: standard input has no file to keep; give the file's name");
  const std::vector<ResultFile> files = read_result_files(command.files);
  // Read again for its digest: the reader keeps figures, not bytes.
  std::vector<std::string> digests;
  for (const ResultFile& f : files)
    digests.push_back(sha256_hex(read_within_limits(f.path, result_file_limits())));
  HistoryStore store(history_path(command.db), true);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!store.record(files[i], digests[i]))
      messages << "benchreport: recorded already, left as it is: " << shown_path(files[i].path)
               << "\n";
}

Outcome show_history(const HistoryCommands& command, std::string& text) {
  HistoryFilter filter{command.program, command.workload, command.host, std::nullopt, command.last};
  if (!command.since.empty()) {
    filter.since = since_seconds(command.since);
    if (!filter.since)
      throw InputError("history: --since \"" + command.since +
                       "\" is not a date like 2026-12-01 or a time like 2026-12-01T08:00:00+01:00");
  }
  const HistoryStore store(history_path(command.db), false);
  const ChangePointOptions options;
  History history = build_history(store.runs(), filter, options);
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
