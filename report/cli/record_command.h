// record: faithful result files stored in the history.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct RecordOptions {
  std::string db;  // --db; "" for BENCHREPORT_DB or the default
  std::vector<std::string> files;
  bool list_copies = false;  // --copies
};

void define_record(CLI::App& command, RecordOptions& options);

// Reads every file (a file that is not faithful ends it with ParseError, nothing stored), checks
// each against the stored runs (one that contradicts a stored run ends it with InputError,
// nothing stored), then stores each in its own transaction, naming on standard error each one
// that the history holds already, by its bytes or as another copy of a stored run. Throws
// InputError for a database that cannot be used.
Outcome run_record(const RecordOptions& options, const Given& given);

}  // namespace benchreport
