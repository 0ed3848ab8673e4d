// What benchreport prints: each function returns the whole text, so nothing is written before
// every input file has been read.
#pragma once

#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// Runs that have no partner of the same program and rank count on the other side of compare.
class UnmatchedRunsError : public InputError {
 public:
  using InputError::InputError;
};

// One JSON document for all the files.
std::string to_json(const std::vector<ResultFile>& files);
// One long table: a row per file, workload, phase and rank.
std::string to_csv(const std::vector<ResultFile>& files);
// Repeated runs, grouped by program and rank count: minimum, median, maximum, spread per rank,
// stragglers. As text, or as one JSON document.
std::string summary(const std::vector<ResultFile>& files, bool as_json = false);
// B against A: each group of A against B's group of the same program and rank count, with a
// Mann-Whitney U test per workload's single-phase and overall rate, Holm-adjusted together.
// Throws UnmatchedRunsError for a group without a partner.
std::string compare(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b,
                    bool as_json = false);
// Each host's ranks against the median worker of their run, per workload; hosts whose median
// is below 90 % are flagged.
struct HostsReport {
  std::string text;
  bool flagged = false;
};
HostsReport hosts(const std::vector<ResultFile>& files, bool as_json = false);

}  // namespace benchreport
