// What makes a run one run, whichever copy of it is read: its program, version, rank count,
// start, rank 0's host and every figure. A result file, its record, its console copy (a Slurm
// output file, a tee, standard input) and any copied or renamed file of it are copies of one run.
#pragma once

#include <optional>
#include <string>

#include "result_file.h"

namespace benchreport {

struct RunIdentity {
  std::string program, version;
  int ranks = 0;
  // Local start to the second with its zone, "2026-12-22T02:17:47 UTC"; none when the copy does
  // not tell (a renamed file without a record, a console copy without its path line).
  std::optional<std::string> start;
  std::string host;  // rank 0's; "" when the copy does not tell
  // Every figure as the programs print it (six significant digits in their printed units), so
  // that a record's doubles and the file's text give the same.
  std::string figures;
};

RunIdentity identity_of(const ResultFile& file);

// How two copies relate: different runs, copies of one run, or files with one run's figures
// that disagree in the rest (an edited copy).
enum class CopyMatch { different_runs, same_run, contradicting };
CopyMatch match_copies(const RunIdentity& a, const RunIdentity& b);

// What two contradicting copies disagree in, for the message: "the start", "the figures", ...
std::string disagreement(const RunIdentity& a, const RunIdentity& b);

// Which copy of a run its figures come from: a result file with its record, then a result file,
// then a console copy. Higher is better.
int copy_rank(const ResultFile& file);

// "result file with its record", "result file", "console copy": a copy as messages name it.
std::string copy_kind(const ResultFile& file);

}  // namespace benchreport
