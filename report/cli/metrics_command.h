// metrics: the latest run per program, version, rank count and build for a node exporter's
// textfile collector.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "run_statistics.h"

namespace benchreport {

// (MetricsOptions is the model's: what metrics_of judges over.)
struct MetricsCommandOptions {
  std::vector<std::string> files;
  std::string output;  // the .prom file -o names, "" for standard output
  // the latest runs each host is judged over, and the fewest of them to flag one
  std::size_t runs = 5, min_runs = 3;
  double threshold_percent = 100 * straggler_share;
  ReadOptions read;
};

void define_metrics(CLI::App& command, MetricsCommandOptions& options);
Outcome run_metrics(const MetricsCommandOptions& options, const Given& given);

}  // namespace benchreport
