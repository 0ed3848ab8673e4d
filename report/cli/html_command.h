// html: one self-contained page of the runs (A), and of B (and each later side) against A,
// written to -o.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "given_sides.h"

namespace benchreport {

struct HtmlOptions {
  std::vector<std::string> files;  // A; B comes after "--", and each later side after another
  std::string output;
  std::string db;  // --db, "" for no history
  SideOptions sides;  // --names, --all-pairs
  ReadOptions read;
};

void define_html(CLI::App& command, HtmlOptions& options);
Outcome run_html(const HtmlOptions& options, const Given& given);

}  // namespace benchreport
