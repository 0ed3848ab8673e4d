// Each run counted once: the copies of one run that the command line names (its result file,
// its record, its console copy, a copied or renamed file) become one run, its figures taken from
// the best copy.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "result_file.h"
#include "result_parser.h"

namespace benchreport {

// Merges the copies of each run within a side, keeping each run where its first copy stood.
// Copies with one run's figures that disagree in the rest (program, version, rank count, start,
// rank 0's host) are refused like a contradicting file, and so is a run on two sides; `refuse`
// throws, or with --keep-going names it and the later copy is left out.
std::vector<MergedRun> count_each_run_once(std::vector<std::vector<ResultFile>>& sides,
                                           const std::function<void(const ParseError&)>& refuse);

// What standard error says of the merged runs: one summary line, or with `each_run` a line per
// run. None when no run came in more than one copy.
std::vector<std::string> merged_copies_lines(const std::vector<MergedRun>& merged, bool each_run);

}  // namespace benchreport
