// What benchreport reference makes of good runs: per program, rank count, build and workload the
// rate a worker reaches and rank 0's single phase, each with a lower bound from the runs' own
// spread, for hosts --reference (and --each-rank, which judges every rank against it).
//
// The bound covers one healthy rank of a healthy run: it is the lower of the slowest rank the
// runs had and the ranks' median less spread_factor robust standard deviations (1.4826 times the
// median absolute deviation of the ranks' rates over the reference's rate). The slowest rank
// keeps every run it was made from within it; the spread keeps a run a little worse than those
// seen within it too. And it lies least_allowance below the rate at least: runs made in one
// sitting do not show how a healthy node drifts between sittings.
//
// A workers entry also keeps how far below its run's median worker a healthy worker fell, by the
// same rule on each worker's rate over its run's median worker, without that allowance: its run
// drifts with it. hosts lowers its threshold for the workload to it: where fifteen ranks share a
// node's memory, High speeds' workers of one healthy run range from half the median up.
//
// It also keeps the check walk's digests: per program, build, ranks alike in C library, math
// library and CPU features, workload and walk version, the digest every checked rank of the runs
// had, whatever their rank counts (the walk's inputs are the same on every rank).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host_reference.h"
#include "result_file.h"

namespace benchreport {

// The fewest runs of a group that a reference is made from: the slowest of fewer says little of
// the next healthy run, and the spread of fewer is no spread.
inline constexpr std::size_t reference_min_runs = 5;
// How many robust standard deviations below the median the bound lies at least.
inline constexpr double spread_factor = 4;
// The least share below the rate that the bound lies at. On the project's machine 15 runs of
// membench with 2 ranks, made together, gave bounds 2 % to 3.5 % below the rate; healthy checks
// of the same nodes minutes later ran at 87 % to 98 % of it (a neighbour busy, the machine's
// other work). A bound that close drains healthy nodes.
inline constexpr double least_allowance = 0.15;
// The drop that a reference must catch: a bound at or below this much under the rate cannot.
inline constexpr double drop_to_catch = 0.25;

struct ReferenceSet {
  std::vector<HostReference> references;  // per group in the order of its first file
  std::vector<KnownDigest> digests;       // in the order of their first run, rank and workload
  // Each reference whose bound would not catch a drop of drop_to_catch, said in words.
  std::vector<std::string> too_wide;
};

// The references of the runs, grouped by program, version, rank count and build. Throws
// InputError naming the group, the runs it has and those it needs, for a group (or a workload of
// one) with fewer than reference_min_runs runs; and for two versions of one program, rank count
// and build, which a reference cannot tell apart. Throws InputError naming the run, workload and
// ranks where two alike ranks of the runs have different digests, or a rank's check found wrong
// values: such runs are not good runs, and no digest of theirs is the answer.
ReferenceSet make_references(const std::vector<ResultFile>& files);

}  // namespace benchreport
