// The sides of compare and html: A -- B -- C ..., each of result files or of runs selected from a
// history ("db:PATH?..."), named by --names, each later side against the first or, with
// --all-pairs, every pair.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "result_file.h"

namespace benchreport {

struct SideOptions {
  std::string names;  // --names as given
  bool all_pairs = false;
};

// --names and --all-pairs.
void add_side_options(CLI::App& command, SideOptions& sides);

struct GivenSides {
  std::vector<std::string> names;             // one a side
  std::vector<std::vector<ResultFile>> runs;  // a side's files' runs, then its histories'
  std::vector<std::string> histories;         // the databases read, that -o must not write over
};

// A (`a`) and the sides after each "--". Files are read together, so that one run given on two
// sides is known; history sides after. Throws InputError for bad names, a "--" without files, or
// a history side whose filters select no run.
GivenSides read_given_sides(const char* command, const std::vector<std::string>& a,
                            const Given& given, const SideOptions& sides, const ReadOptions& read,
                            bool& any_left_out);

}  // namespace benchreport
