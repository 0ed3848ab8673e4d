// json: every figure of the files as one JSON document.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct JsonOptions {
  std::vector<std::string> files;
  ReadOptions read;
};

void define_json(CLI::App& command, JsonOptions& options);
Outcome run_json(const JsonOptions& options, const Given& given);

}  // namespace benchreport
