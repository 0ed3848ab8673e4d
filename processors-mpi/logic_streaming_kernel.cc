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
// loops, each knowing its index's form. As one loop the choice is a select in every pass, and
// that loop, with no issue slots to spare, runs up to 6 % slower than a plain one depending on
// where the linker places it.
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

std::uint8_t* kept_logic_table = nullptr;

std::uint8_t* logic_streaming_passes(std::uint64_t pass_limit) { return run_passes(pass_limit); }

void logic_streaming_kernel() { kept_logic_table = run_passes(streaming_pass_limit); }
