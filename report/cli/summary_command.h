// summary: the statistics of repeated runs per program, rank count and build.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct SummaryOptions {
  std::vector<std::string> files;
  bool as_json = false;
  ReadOptions read;
};

void define_summary(CLI::App& command, SummaryOptions& options);
Outcome run_summary(const SummaryOptions& options, const Given& given);

}  // namespace benchreport
