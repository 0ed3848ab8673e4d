// compare: B against A with a Mann-Whitney U test per workload, or each later side of A -- B -- C
// against A (every pair with --all-pairs), and the regression check a CI job fails on.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "given_sides.h"

namespace benchreport {

struct CompareOptions {
  std::vector<std::string> files;  // A; B comes after "--", and each later side after another
  bool as_json = false;
  bool fail_on_regression = false;
  double min_effect = 5;  // --min-effect, in per cent
  SideOptions sides;      // --names, --all-pairs
  ReadOptions read;
};

void define_compare(CLI::App& command, CompareOptions& options);
Outcome run_compare(const CompareOptions& options, const Given& given);

}  // namespace benchreport
