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
// An SVG picture of one file: a panel per workload, a bar per worker.
std::string chart(const ResultFile& file);

// The median of the values; NaN for none.
double median(std::vector<double> values);
// The median of a workload's finite worker rates in one file: the median worker that
// stragglers, a chart's outliers and hosts are measured against; NaN when there is none.
double median_worker_rate(const WorkloadFigures& w);
// A worker below this share of its run's median worker is a straggler (and an outlier in a
// chart); a host whose ranks are below it in the median is flagged.
inline constexpr double straggler_share = 0.9;

// The shortest text that reads back as the same double.
std::string number_text(double value);
// Valid UTF-8 stays as it is; each byte that is not part of it becomes the character of the same
// value (U+0080 to U+00FF), so that JSON and SVG are always valid and every byte is still told.
std::string as_utf8(const std::string& bytes);
// Six significant digits, as the result files print numbers.
std::string six_digits(double value);

}  // namespace benchreport
