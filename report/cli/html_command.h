// html: one self-contained page of the runs (A), and of B against A, written to -o.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct HtmlOptions {
  std::vector<std::string> files;  // A; B comes after "--"
  std::string output;
  std::string db;  // --db, "" for no history
  ReadOptions read;
};

void define_html(CLI::App& command, HtmlOptions& options);
Outcome run_html(const HtmlOptions& options, const Given& given);

}  // namespace benchreport
