#include "allocation_kernel.h"

#include "compiler_barriers.h"

void allocation_kernel() {
  for (memory_cell i = 0; i != memory_cell_iterations; ++i) {
    volatile memory_cell* const cell = new_cell();
    *cell = i;
    ::operator delete(frame::opaque(const_cast<memory_cell*>(cell)));
  }
}
