// The host health as a node check takes it: a line per flagged host, "HOST<TAB>REASON", the
// reason short enough for Slurm's, its worst finding first.
#pragma once

#include <string>

#include "host_health.h"

namespace benchreport {

// The longest reason, in bytes.
inline constexpr std::size_t most_reason_bytes = 200;

// Per flagged host, in natural order of their names, its findings in every program and workload
// joined by "; ", worst first ("membench High speeds: 61 % of the reference on CPUs 8-11"), a
// wrong result before any ("membench High speeds: wrong result on CPU 5"); as many as fit in
// most_reason_bytes. "" when no host is flagged.
std::string to_drain_reasons(const HostHealth& health);

}  // namespace benchreport
