// What the three memory workloads have in common: the cell they write, their count, and how a
// cell is allocated.
#pragma once

#include <cstdint>
#include <new>

// A memory cell: one 128-bit integer, written and read back whole.
using memory_cell = unsigned __int128;

// Test fixtures build the same sources with fewer iterations; the shipped program never does.
#ifndef MEMBENCH_ITERATIONS
#define MEMBENCH_ITERATIONS 16777216
#endif

// Iterations of every memory kernel (2^24); every rate's numerator stays 2^24 whatever the count.
inline constexpr std::uint64_t memory_iterations = MEMBENCH_ITERATIONS;

// The loop counter is 128 bits wide: its increment and comparison are measured work.
inline constexpr memory_cell memory_cell_iterations = memory_iterations;

// One cell from the global allocation function, as the workloads measure it.
inline volatile memory_cell* new_cell() {
  return static_cast<volatile memory_cell*>(::operator new(sizeof(memory_cell)));
}
