#include "high_speeds_kernel.h"

memory_cell* high_speeds_run(volatile memory_cell& sink) {
  auto* const array =
      static_cast<volatile memory_cell*>(::operator new[](memory_iterations * sizeof(memory_cell)));
  sink = 0;
  for (memory_cell i = 0; i != memory_cell_iterations; ++i) {
    array[static_cast<std::uint64_t>(i)] = i;
    sink = array[static_cast<std::uint64_t>(i)];
  }
  return const_cast<memory_cell*>(array);
}

memory_cell* kept_high_speeds_array = nullptr;

void high_speeds_kernel() {
  volatile memory_cell sink;
  kept_high_speeds_array = high_speeds_run(sink);
}
