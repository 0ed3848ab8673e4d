// The figures a reference covers, as a node check takes them for its gauges: a line per host,
// program, workload and phase, "HOST<TAB>PROGRAM<TAB>WORKLOAD<TAB>PHASE<TAB>RATIO<TAB>BELOW".
#pragma once

#include <string>

#include "host_health.h"

namespace benchreport {

// PHASE is "workers" or "single_phase"; RATIO the worst rank's rate over the reference's (six
// significant digits); BELOW 1 when a rank of the host is below the reference's bound, else 0.
// In the programs' order, then their workloads', then natural order of the hosts. Only with
// each_rank: "" without it, or when no reference covers a run.
std::string to_reference_figures(const HostHealth& health);

}  // namespace benchreport
