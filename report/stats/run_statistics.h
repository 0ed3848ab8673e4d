// The few statistics that summary, hosts and the chart share: a median, the median worker a
// straggler is measured against, and the share below which one is.
#pragma once

#include <vector>

#include "result_file.h"

namespace benchreport {

// The median of the values; NaN for none.
double median(std::vector<double> values);
// The median of a workload's finite worker rates in one file: the median worker that
// stragglers, a chart's outliers and hosts are measured against; NaN when there is none.
double median_worker_rate(const WorkloadFigures& w);
// A worker below this share of its run's median worker is a straggler (and an outlier in a
// chart); a host whose ranks are below it in the median is flagged.
inline constexpr double straggler_share = 0.9;

}  // namespace benchreport
