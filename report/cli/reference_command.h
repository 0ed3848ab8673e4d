// reference: a reference file for hosts --reference, made from good runs.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct ReferenceOptions {
  std::vector<std::string> files;
  std::string output;  // the file -o names, "" for standard output
  ReadOptions read;
};

void define_reference(CLI::App& command, ReferenceOptions& options);
Outcome run_reference(const ReferenceOptions& options, const Given& given);

}  // namespace benchreport
