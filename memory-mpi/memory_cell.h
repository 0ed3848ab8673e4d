// What the three memory workloads have in common: the cell they write, their count, and how a
// cell is allocated.
#pragma once

#include <cstdint>
#include <new>

// A memory cell: one 128-bit integer, written and read back whole.
using memory_cell = unsigned __int128;

// Iterations of every memory kernel (2^24).
inline constexpr std::uint64_t memory_iterations = 16777216;

// The loop counter is 128 bits wide: its increment and comparison are measured work.
inline constexpr memory_cell memory_cell_iterations = memory_iterations;

// One cell from the global allocation function, as the workloads measure it.
inline volatile memory_cell* new_cell() {
  return static_cast<volatile memory_cell*>(::operator new(sizeof(memory_cell)));
}
