// csv: every figure of the files as one table.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct CsvOptions {
  std::vector<std::string> files;
  ReadOptions read;
};

void define_csv(CLI::App& command, CsvOptions& options);
Outcome run_csv(const CsvOptions& options, const Given& given);

}  // namespace benchreport
