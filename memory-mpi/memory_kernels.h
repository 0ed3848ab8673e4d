// The three memory workloads: allocator throughput, allocate-and-keep, and a fill of one large
// block.
#pragma once

#include <cstdint>

// A memory cell: one 128-bit integer, written and read back whole.
using memory_cell = unsigned __int128;

// Iterations of every memory kernel (2^24); also every rate's numerator.
inline constexpr std::uint64_t memory_iterations = 16777216;

// "Power of Memory Allocation.": allocate a cell, write it, release it.
void allocation_kernel();

// "Low speeds:": allocate a cell, write it, read it back into the sink; the
// cells are kept. Returns the last cell.
memory_cell* low_speeds_run(volatile memory_cell& sink);
void low_speeds_kernel();

// "High speeds:": one array of cells, each written and read back into the
// sink in ascending order; the array is kept. Returns it.
memory_cell* high_speeds_run(volatile memory_cell& sink);
void high_speeds_kernel();
