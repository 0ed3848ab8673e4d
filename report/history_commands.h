// What record and history do with the command line they were given.
#pragma once

#include <ostream>
#include <string>

#include "commands.h"

namespace benchreport {

// Reads every file (a file that is not faithful ends it with ParseError, nothing stored), then
// stores each in its own transaction, naming on `messages` each one that the history holds
// already. Throws InputError for a database that cannot be used.
void record_runs(const HistoryCommands& command, std::ostream& messages);

// history's text or JSON, and with --fail-on-change what it found: a series' latest segment that
// is a loss, a series too short to judge.
Outcome show_history(const HistoryCommands& command, std::string& text);

}  // namespace benchreport
