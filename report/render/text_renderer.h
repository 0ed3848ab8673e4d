// The statistics as text for a reader: aligned columns, rates in the unit the files print,
// numbers at six significant digits.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"
#include "history.h"
#include "host_health.h"
#include "summary.h"

namespace benchreport {

// Per group a heading, per workload a table of its series, its worker ranks and stragglers.
std::string to_text(const std::vector<GroupSummary>& summary);
// Per pair of groups a heading, per workload a row per series with its test.
std::string to_text(const Comparison& comparison);
// Per program a table of hosts per workload, then the flagged hosts.
std::string to_text(const HostHealth& health);
// Per group a heading, per workload a table of its runs in time order, then each series'
// changes: when, by how much, between which runs, with the p-value.
std::string to_text(const History& history);

}  // namespace benchreport
