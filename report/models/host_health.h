// The health check of the hosts: per program and workload, each host's ranks against the
// median worker of their run, and against a site's fixed references when it gives them. A host
// whose relative rates have a median below the threshold, or whose rates fall below their
// reference's bound, is flagged.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host_reference.h"
#include "result_file.h"
#include "run_groups.h"
#include "run_statistics.h"
#include "wrong_results.h"

namespace benchreport {

// How hosts are judged.
struct HostCheckOptions {
  double threshold = straggler_share;  // of the median worker, in (0, 1]
  // With fewer runs of a program nothing of it is flagged.
  std::size_t min_runs = 1;
  const HostReferences* references = nullptr;  // none when null; must outlive the check
  // Also judge every worker rank on its own, and rank 0's single phase against its reference.
  bool each_rank = false;
  // With each_rank, judge a rank by its best run rather than its median one: another job or the
  // machine's memory slows a run now and then, never speeds one, so a rank slow in its best run
  // is slow in all. For a node check's few runs made one after the other.
  bool best_run = false;
};

// The threshold a workload is judged by: the options', or lower where a reference that covers
// its runs says how far below their median a healthy run's workers fall (relative_lower).
double workload_threshold(double threshold, const HostReference* reference);

// Below this many runs the output notes that a slow host cannot be told from noise.
inline constexpr std::size_t runs_to_tell_noise = 3;

// A host's rates against its references: the median of its ranks' rate over the reference's
// rate, and whether their median over the reference's bound is below 1 (with best_run, in its
// best run).
struct ReferenceShare {
  double median = 0;
  bool below = false;
};

// One host in one workload, over the runs it has finite rates in. A relative rate is a rank's
// rate over its run's median worker. A host that ran no worker in any run, but rank 0, is judged
// on rank 0's single phase: a different measurement, that ran while the workers ran.
struct HostRates {
  std::string host;
  std::size_t ranks = 0;                 // distinct ranks it ran
  // Of its ranks' relative rates, all runs together; with best_run its best run's median.
  double median = 0, lowest = 0;
  std::size_t runs = 0, runs_below = 0;  // runs, and those whose median is below the threshold
  bool flagged = false;       // median below the threshold, or below its reference; enough runs
  bool single_phase = false;  // judged on rank 0's single phase
  std::optional<ReferenceShare> reference;  // when a reference covers one of its runs
  // With best_run, its slowest rank in each run, in the best of those runs: relative, and over
  // the reference. A load that moves from CPU to CPU slows another rank in each run, and no rank
  // in every run: the host is flagged when each run had a slow rank.
  std::optional<double> slowest_each_run;
  std::optional<ReferenceShare> slowest_each_run_reference;
};

// With each_rank, a rank found slow in a workload: over the runs it ran in, the median of its
// rate over its run's median worker, and of its rate over its reference's (with best_run their
// best); rank 0's single phase is judged on its reference alone (it measures something else
// than the workers).
struct RankFinding {
  std::string host;
  int rank = 0;
  std::string cpus;  // the CPUs its run records give it, "8-11"; "" when none tells
  bool single_phase = false;
  std::size_t runs = 0;
  double relative = 1;                 // of its runs' median worker; 1 for the single phase
  std::optional<double> of_reference;  // when a reference covered its runs
  bool below_run = false;              // relative below the threshold
  bool below_reference = false;        // its rates over the reference's bound below 1 in the median
  bool one_host_run = false;           // every worker of its runs ran on its host
};

// With each_rank, one figure of a host that a reference covers: the worst of its ranks' rates
// over the reference's rate (a rank's over its runs, the median), and whether a rank of it is
// below the reference's bound; for a node check's gauges, flagged or not.
struct ReferenceFigure {
  std::string host;
  bool single_phase = false;  // rank 0's single phase, else its workers
  double ratio = 0;
  bool below = false;
};

// Where a finding was: "CPUs 8-11", "CPU 5", or "rank 3" when no record tells its CPUs.
std::string place_of(const RankFinding& f);
std::string place_of(int rank, const std::string& cpus);

// A share as a whole number of per cent, rounded down: 0.619 is 61. A share a hair below a whole
// per cent by its arithmetic (0.29 * 100) counts as that per cent.
long whole_percent(double share);

// One workload of one program: every host that ran a worker with a finite rate, and rank 0's
// host when it ran none.
struct HostWorkload {
  std::string title;
  std::string unit, printed_unit;  // of the rates, and as the files print them
  double printed_scale = 1;        // a printed value times this is the rate
  std::vector<HostRates> hosts;    // in natural order of their names; never empty
  // The references that covered one of its runs, by rank count (workers first).
  std::vector<HostReference> references;
  // With each_rank, the ranks found slow, in natural order of their hosts, then by rank.
  std::vector<RankFinding> slow_ranks = {};
  // With each_rank, the figures a reference covers, in natural order of their hosts, each host's
  // workers before rank 0's single phase.
  std::vector<ReferenceFigure> reference_figures = {};
  double threshold = straggler_share;  // its relative threshold, see workload_threshold
};

// A host flagged in one or more workloads.
struct FlaggedHost {
  std::string host;
  std::vector<std::string> workloads;        // the titles it is flagged in, sorted
  std::vector<std::string> below_reference;  // those of them where it is below its reference
};

// The runs of one program and build, whatever their rank counts.
struct ProgramHosts {
  std::string program;
  GroupBuild build;
  std::size_t runs = 0;
  bool judged = true;                   // false: fewer runs than min_runs, nothing flagged
  std::vector<HostWorkload> workloads;  // those with a host, in the order of the first file
  std::vector<FlaggedHost> flagged;     // in natural order of their names
  // The flagged hosts with plain names as a Slurm host list ("" for none), and the others.
  std::string slurm_hosts;
  std::vector<std::string> not_plain_names;
  // The references name its program, but none covers a run of it: a drop on every host, which
  // only a reference catches, could not be judged.
  bool reference_unmatched = false;
  WrongResults wrong_results = {};  // from the ranks' own checks, apart from the rates
};

// The build of a group as a reference names it.
ReferenceBuild reference_build(const GroupBuild& build);

// The line an administrator would run to drain the program's flagged hosts with plain names;
// benchreport prints it and never runs it. "" when there are none.
std::string drain_command(const ProgramHosts& p);

// One host across its program's workloads: its rates in each (null where it ran none), the lowest
// of their medians, and whether it is flagged in any.
struct HostAcross {
  std::string host;
  std::vector<const HostRates*> workloads;  // into the program's; valid while it is
  double worst = std::numeric_limits<double>::infinity();
  bool flagged = false;
};

// The program's hosts across its workloads in natural order of their names, and that order
// sorted by their worst, the worst first (ties in natural order).
struct HostsAcross {
  std::vector<HostAcross> hosts;
  std::vector<std::size_t> worst_first;  // indices into hosts
};
HostsAcross hosts_across(const ProgramHosts& p);

// Every program and build of the files.
struct HostHealth {
  HostCheckOptions options;
  std::vector<ProgramHosts> programs;  // in the order of their first file
  // The references that covered no run, in the file's order: each was a check that never ran.
  std::vector<HostReference> unused_references = {};
  // Whether any host of any program is flagged: benchreport hosts then exits with 3.
  bool any_flagged() const;
  // Whether a program had too few runs to be judged, or its references covered none of its
  // runs: benchreport hosts then exits with 5, unless a host is flagged.
  bool any_unjudged() const;
};

// The lines that name each unused reference and each program that no reference could judge, for
// standard error; none when every reference covered a run.
std::vector<std::string> unused_reference_lines(const HostHealth& health);

// The programs and their builds in the order of their first file, judged with the options.
HostHealth check_hosts(const std::vector<ResultFile>& files, const HostCheckOptions& options = {});

}  // namespace benchreport
