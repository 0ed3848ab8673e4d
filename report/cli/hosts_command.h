// hosts: each host's ranks against their runs' median worker.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "run_statistics.h"

namespace benchreport {

struct HostsOptions {
  std::vector<std::string> files;
  bool as_json = false;
  ReadOptions read;
  double threshold_percent = 100 * straggler_share;
  std::size_t min_runs = 1;  // the fewest runs of a program to flag one of its hosts
  std::string reference;     // the file of expected rates, "" for none
  bool each_rank = false;    // judge every rank on its own too
  bool best_run = false;     // with each_rank, a rank by its best run, not its median one
  bool drain_reasons = false;  // a line per flagged host for a node check, nothing else
  bool reference_figures = false;  // a line per figure a reference covers, nothing else
};

void define_hosts(CLI::App& command, HostsOptions& options);
Outcome run_hosts(const HostsOptions& options, const Given& given);

}  // namespace benchreport
