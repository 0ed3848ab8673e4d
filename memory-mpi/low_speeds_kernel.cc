#include "low_speeds_kernel.h"

memory_cell* low_speeds_run(volatile memory_cell& sink) {
  sink = 0;
  volatile memory_cell* cell = nullptr;
  for (memory_cell i = 0; i != memory_cell_iterations; ++i) {
    cell = new_cell();
    *cell = i;
    sink = *cell;
  }
  return const_cast<memory_cell*>(cell);
}

memory_cell* kept_low_speeds_cell = nullptr;

void low_speeds_kernel() {
  volatile memory_cell sink;
  kept_low_speeds_cell = low_speeds_run(sink);
}
