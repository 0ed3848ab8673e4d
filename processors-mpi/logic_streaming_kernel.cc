#include "logic_streaming_kernel.h"

#include <algorithm>
#include <cfloat>

#include "compiler_barriers.h"
#include "pass_counts.h"
#include "table_walk.h"

using frame::opaque;

namespace {

// One pass with its index already in hand: the volatile write and read of the index, the
// complement, its unsigned conversion and the comparison, stored through the volatile table.
inline void logic_pass(volatile std::uint64_t& table_index, volatile std::uint8_t* table,
                       std::uint64_t c, std::uint64_t index) {
  table_index = index;
  const std::uint64_t w = ~c;
  // The outcome is known, so the converted value is hidden to keep the comparison.
  const double x = opaque(static_cast<double>(w));
  table[table_index] = x < DBL_MAX;
}

// The passes, inlined into both entries so that the shipped one runs on its constant count.
// The first walk (index c - 1) and the later ones (the low 12 bits of c - 1) are separate
// loops: as one loop, the choice of form is a select in every pass, and the loop, about 23
// operations at 4 cycles a pass with no room left, ran 6 % slower wherever the linker placed
// it so that a sliver of it fell into one more 64-byte fetch window.
[[gnu::always_inline]] inline std::uint8_t* run_passes(std::uint64_t pass_limit) {
  volatile std::uint64_t table_index = 0;
  auto* const logic_table = new std::uint8_t[streaming_table_size]();
  volatile std::uint8_t* const table = logic_table;

  const std::uint64_t first_walk_limit = std::min(pass_limit, streaming_table_size + 1);
  std::uint64_t c = 1;
  for (; c < first_walk_limit; ++c) logic_pass(table_index, table, c, c - 1);
  for (; c < pass_limit; ++c) logic_pass(table_index, table, c, (c - 1) & 0xFFF);
  return logic_table;
}

}  // namespace

std::uint8_t* logic_streaming_passes(std::uint64_t pass_limit) { return run_passes(pass_limit); }

void logic_streaming_kernel() { run_passes(streaming_pass_limit); }
