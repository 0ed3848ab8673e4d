#include "memory_checks.h"

// A change to what a check reads or to its known answer bumps its walk version in
// memory_checks.h.

std::uint64_t high_speeds_wrong_cells(const memory_cell* array) {
  // Read through volatile: the compiler may not assume what the kernel's stores left.
  const volatile memory_cell* const cells = array;
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < memory_iterations; ++i) wrong += cells[i] != memory_cell{i};
  return wrong;
}

std::uint64_t low_speeds_wrong_cells(const memory_cell* last_cell) {
  const volatile memory_cell* const cell = last_cell;
  return *cell != memory_cell_iterations - 1;
}
