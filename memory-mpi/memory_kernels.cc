#include "memory_kernels.h"

#include <new>

#include "compiler_barriers.h"

namespace {

// The loop counter is 128 bits wide: its increment and comparison are measured work.
constexpr memory_cell iterations = memory_iterations;

volatile memory_cell* new_cell() {
  return static_cast<volatile memory_cell*>(::operator new(sizeof(memory_cell)));
}

}  // namespace

void allocation_kernel() {
  for (memory_cell i = 0; i != iterations; ++i) {
    volatile memory_cell* const cell = new_cell();
    *cell = i;
    ::operator delete(frame::opaque(const_cast<memory_cell*>(cell)));
  }
}

memory_cell* low_speeds_run(volatile memory_cell& sink) {
  sink = 0;
  volatile memory_cell* cell = nullptr;
  for (memory_cell i = 0; i != iterations; ++i) {
    cell = new_cell();
    *cell = i;
    sink = *cell;
  }
  return const_cast<memory_cell*>(cell);
}

void low_speeds_kernel() {
  volatile memory_cell sink;
  low_speeds_run(sink);
}

memory_cell* high_speeds_run(volatile memory_cell& sink) {
  auto* const array =
      static_cast<volatile memory_cell*>(::operator new[](memory_iterations * sizeof(memory_cell)));
  sink = 0;
  for (memory_cell i = 0; i != iterations; ++i) {
    array[static_cast<std::uint64_t>(i)] = i;
    sink = array[static_cast<std::uint64_t>(i)];
  }
  return const_cast<memory_cell*>(array);
}

void high_speeds_kernel() {
  volatile memory_cell sink;
  high_speeds_run(sink);
}
