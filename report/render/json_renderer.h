// benchreport's JSON documents: the files' figures, and the summary, comparison and host health
// with rates in the base unit, at full precision. JSON has no infinity or NaN: they are null.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"
#include "history.h"
#include "host_health.h"
#include "result_file.h"
#include "summary.h"

namespace benchreport {

// Every figure of every file, nothing derived.
std::string to_json(const std::vector<ResultFile>& files);
// {"groups": [...]}: per group its workloads' series, worker ranks and stragglers.
std::string to_json(const std::vector<GroupSummary>& summary);
// {"names": {"a", "b"}, "tests": n, "pairs": [...]}: per pair its workloads' rows, each with its
// test; with a regression check also "min_effect" and "regressions".
std::string to_json(const Comparison& comparison);
// {"threshold", "min_runs", "reference", "programs": [...]}: per program its workloads' hosts, the
// flagged hosts, their Slurm host list and drain line, and the names kept out of it.
std::string to_json(const HostHealth& health);
// {"host", "groups": [...]}: per group its workloads' runs in time order, and per series the
// changes, each with the runs it lies between.
std::string to_json(const History& history);

}  // namespace benchreport
