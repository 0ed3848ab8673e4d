#include "history_commands.h"

#include "bounded_read.h"
#include "history.h"
#include "history_store.h"
#include "json_renderer.h"
#include "result_parser.h"
#include "run_copies.h"
#include "sha256.h"
#include "text_renderer.h"

namespace benchreport {

void record_runs(const HistoryCommands& command, std::ostream& messages) {
  for (const std::string& path : command.files)
    if (path == standard_input_name)
      throw InputError("record: standard input has no file to keep; give the file's name");
  Reading reading = read_runs({command.files}, false);
  for (const std::string& line : merged_copies_lines(reading.merged, command.list_copies))
    messages << "benchreport: " << line << "\n";
  const std::vector<ResultFile> files = std::move(reading.sides.front());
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

int show_history(const HistoryCommands& command, std::string& text) {
  HistoryFilter filter{command.program, command.workload, command.host, std::nullopt, command.last};
  if (!command.since.empty()) {
    filter.since = since_seconds(command.since);
    if (!filter.since)
      throw InputError("history: --since \"" + command.since +
                       "\" is not a date like 2026-12-01 or a time like 2026-12-01T08:00:00+01:00");
  }
  const HistoryStore store(history_path(command.db), false);
  const History history = build_history(store.runs(), filter);
  text = command.as_json ? to_json(history) : to_text(history);
  return command.fail_on_change && latest_segment_lost(history) ? regression_found : written;
}

}  // namespace benchreport
