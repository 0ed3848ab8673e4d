// The memory checks, after all timing: each rank's kept cells against their known answers.
#pragma once

#include <cstdint>

#include "memory_cell.h"

// "High speeds:": the cells of the kept array that do not hold their index, every one of the
// memory_iterations read.
std::uint64_t high_speeds_wrong_cells(const memory_cell* array);

// "Low speeds:": 1 when the kept last cell does not hold memory_iterations - 1, else 0.
std::uint64_t low_speeds_wrong_cells(const memory_cell* last_cell);
