// benchreport's exit statuses and what a command came to, which --help's footer and the manual
// page both tell; the commands themselves are in command_table.h.
#pragma once

#include <span>

namespace benchreport {

inline constexpr int written = 0;
inline constexpr int output_error = 1;  // the output could not be written
inline constexpr int input_error = 2;   // an input or the command line that cannot work
inline constexpr int hosts_flagged = 3;
inline constexpr int regression_found = 4;  // compare's and history's checks
inline constexpr int could_not_judge = 5;   // a check with too few runs to decide, and no finding

// What a command came to. A finding (a host flagged, a regression or a loss) is never hidden by a
// check that could not judge, and one that could not judge never passes as written.
struct Outcome {
  bool input_failed = false, output_failed = false;
  bool flagged = false, regressed = false, undecided = false;
};

// Its exit status, first that applies: output_error, input_error, hosts_flagged or
// regression_found, could_not_judge, written.
int exit_status(const Outcome& outcome);

// That order in words, as --help's footer and the manual page give it.
extern const char* const exit_status_order;

struct ExitStatus {
  int status;
  const char* when;
};

// Every exit status, in order, as --help's footer and the manual page tell them.
std::span<const ExitStatus> exit_statuses();

}  // namespace benchreport
