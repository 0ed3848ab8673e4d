// chart: the SVG chart of one run, written to a file of its own.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"

namespace benchreport {

struct ChartOptions {
  std::vector<std::string> in;  // the run's result file or record, or both
  std::string out;
};

void define_chart(CLI::App& command, ChartOptions& options);
Outcome run_chart(const ChartOptions& options, const Given& given);

}  // namespace benchreport
