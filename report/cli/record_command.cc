#include "record_command.h"

#include <iostream>

#include "bounded_read.h"
#include "history_store.h"
#include "result_parser.h"
#include "run_copies.h"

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

void define_record(CLI::App& command, RecordOptions& o) {
  add_db(command, o.db);
  command.add_option("FILE", o.files, "result files, console copies or directories of them")
      ->required();
  add_copies(command, o.list_copies);
}

Outcome run_record(const RecordOptions& o, const Given&) {
  for (const std::string& path : o.files)
    if (path == standard_input_name)
      throw InputError("record: standard input has no file to keep; give the file's name");
  Reading reading = read_runs({o.files}, false, true);
  for (const std::string& line : merged_copies_lines(reading.merged, o.list_copies))
    std::cerr << program_name << ": " << line << "\n";
  const std::vector<ResultFile> files = std::move(reading.sides.front());
  const HistoryLocation at = history_location(o.db);
  HistoryStore store(at.path, true, at.default_place);
  // A file that contradicts a stored run is refused before anything is stored.
  for (const ResultFile& f : files)
    if (const Recorded r = store.check(f); r.what == Recorded::contradicting)
      throw contradiction(f, r);
  for (const ResultFile& f : files) {
    const Recorded r = store.record(f);
    if (r.what == Recorded::same_content)
      std::cerr << program_name << ": recorded already, left as it is: " << shown_path(f.path)
                << "\n";
    if (r.what == Recorded::same_run)
      std::cerr << program_name << ": recorded already as " << stored_run(r)
                << ", left as it is: " << shown_path(f.path) << "\n";
    // Another writer stored it since the check.
    if (r.what == Recorded::contradicting) throw contradiction(f, r);
  }
  return {};
}

}  // namespace benchreport
