// What record and history do with the command line they were given.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "commands.h"
#include "history_store.h"

namespace benchreport {

// Reads every file (a file that is not faithful ends it with ParseError, nothing stored), checks
// each against the stored runs (one that contradicts a stored run ends it with InputError,
// nothing stored), then stores each in its own transaction, naming on `messages` each one that
// the history holds already, by its bytes or as another copy of a stored run. Throws InputError
// for a database that cannot be used.
void record_runs(const HistoryCommands& command, std::ostream& messages);

// The stored runs, each once: copies of one run that an earlier benchreport stored are passed
// over and counted in one line on `messages`.
std::vector<StoredRun> distinct_runs(const HistoryStore& store, std::ostream& messages);

// history's text or JSON, and with --fail-on-change what it found: a series' latest segment that
// is a loss, a series too short to judge. Copies passed over are said on `messages`.
Outcome show_history(const HistoryCommands& command, std::string& text, std::ostream& messages);

}  // namespace benchreport
