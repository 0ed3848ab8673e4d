#include "logic_streaming_kernel.h"

#include <cfloat>

#include "compiler_barriers.h"
#include "pass_counts.h"
#include "table_walk.h"

using frame::opaque;

std::uint8_t* logic_streaming_passes(std::uint64_t pass_limit) {
  volatile std::uint64_t table_index = 0;
  auto* const logic_table = new std::uint8_t[streaming_table_size]();
  volatile std::uint8_t* const table = logic_table;

  for (std::uint64_t c = 1; c < pass_limit; ++c) {
    table_index = table_index_of_pass(c);
    const std::uint64_t w = ~c;
    // The outcome is known, so the converted value is hidden to keep the comparison.
    const double x = opaque(static_cast<double>(w));
    table[table_index] = x < DBL_MAX;
  }
  return logic_table;
}

void logic_streaming_kernel() { logic_streaming_passes(streaming_pass_limit); }
