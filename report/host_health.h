// The health check of the hosts: per program and workload, each host's ranks against the
// median worker of their run. A host whose relative rates have a median below straggler_share
// is flagged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// One host in one workload, over the runs it has finite rates in. A relative rate is a rank's
// rate over its run's median worker.
struct HostRates {
  std::string host;
  std::size_t ranks = 0;                 // distinct ranks it ran
  double median = 0, lowest = 0;         // of its ranks' relative rates, all runs together
  std::size_t runs = 0, runs_below = 0;  // runs, and those whose median is below the share
  bool flagged = false;                  // median below straggler_share
};

// One workload of one program: every host that ran a worker with a finite rate.
struct HostWorkload {
  std::string title;
  std::vector<HostRates> hosts;  // by host name; never empty
};

// A host flagged in one or more workloads.
struct FlaggedHost {
  std::string host;
  std::vector<std::string> workloads;  // the titles it is flagged in, sorted
};

// The runs of one program, whatever their rank counts.
struct ProgramHosts {
  std::string program;
  std::size_t runs = 0;
  std::vector<HostWorkload> workloads;  // those with a host, in the order of the first file
  std::vector<FlaggedHost> flagged;     // by host name
};

// Every program of the files.
struct HostHealth {
  std::vector<ProgramHosts> programs;  // in the order of their first file
  // Whether any host of any program is flagged: benchreport hosts then exits with 3.
  bool any_flagged() const;
};

// The programs in the order of their first file.
HostHealth check_hosts(const std::vector<ResultFile>& files);

}  // namespace benchreport
