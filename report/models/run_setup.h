// What one run was run with, from its record: each aspect of its set-up that compare names, and
// how its ranks were bound to CPUs.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "record_reader.h"

namespace benchreport {

// The aspects of a set-up, in the order compare names them.
enum class Aspect {
  mpi_library,
  version,
  iterations,
  build_type,
  build_flags,
  compiler,
  cpu_model,
  binding
};
inline constexpr std::array<Aspect, 8> all_aspects = {
    Aspect::mpi_library, Aspect::version,  Aspect::iterations, Aspect::build_type,
    Aspect::build_flags, Aspect::compiler, Aspect::cpu_model,  Aspect::binding};

// "MPI library", as the text names the aspect; "mpi_library", its key in JSON.
std::string_view aspect_name(Aspect aspect);
std::string_view aspect_key(Aspect aspect);

// How a run's ranks were bound, first match: unknown when a rank's CPUs or its host's online
// CPUs are not in the record; unbound when some rank may run on every online CPU of its host;
// sharing when two ranks of one host may run on one CPU; else the CPUs each rank may run on.
struct Binding {
  enum class Kind { unknown, unbound, sharing_cpus, one_cpu_each, cpus_each } kind = Kind::unknown;
  long fewest = 0, most = 0;  // CPUs of a rank, for one_cpu_each and cpus_each
};
Binding binding_of(const RunRecord& record);

// "ranks unbound", "ranks sharing CPUs", "one CPU each", "4 CPUs each", "2 to 4 CPUs each",
// "binding unknown": read after a side's name, "A ranks unbound".
std::string binding_text(const Binding& binding);

// The run's values of the aspect: one, or for the CPU model each host's, in rank order, each
// once; "unknown" for a fact the record does not hold.
std::vector<std::string> aspect_values(const RunRecord& record, Aspect aspect);

}  // namespace benchreport
