// What one rank can tell of where it ran: its host, the CPUs it may use, and the system's
// settings that shape its figures. Fixed-size, so that one collective brings every rank's to
// rank 0; a fact that cannot be read, or that does not fit its field, is left unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rank_tables.h"

namespace frame {

struct RankFacts {
  // Which facts were read: one bit per member below, in the order of Fact.
  std::uint32_t known = 0;
  std::int32_t rank = 0;
  std::int64_t page_size = 0;
  std::int64_t memory_total = 0;  // bytes
  char host[processor_name_capacity] = {};
  char cpus[192] = {};
  char online_cpus[96] = {};
  char numa_nodes[64] = {};
  char cpu_model[96] = {};
  char kernel[72] = {};
  char transparent_hugepages[16] = {};
  char governor[16] = {};
  char libc[32] = {};
  char glibc_tunables[160] = {};
};

// 1 KiB a rank: 4 MiB at rank 0 for the largest job the rank tables hold.
static_assert(sizeof(RankFacts) == 1024);

enum class Fact : int {
  cpus,
  online_cpus,
  numa_nodes,
  cpu_model,
  kernel,
  transparent_hugepages,
  governor,
  page_size,
  memory_total,
  libc,
  glibc_tunables,
};

// Whether the fact was read.
inline bool is_known(const RankFacts& f, Fact which) {
  return (f.known >> static_cast<int>(which)) & 1u;
}

// This rank's facts, read now; host is its processor name.
RankFacts read_rank_facts(int rank, const char* host);

// The word in brackets of a sysfs choice such as "always [madvise] never"; nullopt without one.
std::optional<std::string> chosen_word(std::string_view choices);

}  // namespace frame
