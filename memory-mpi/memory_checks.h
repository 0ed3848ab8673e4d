// The memory checks, after all timing: each rank's kept cells against their known answers.
#pragma once

#include <cstdint>

#include "memory_cell.h"

// Each check's version, written with its result: bump one when what it reads or its known answer
// changes, as the check walk's are bumped.
inline constexpr std::uint8_t high_speeds_walk_version = 1;
inline constexpr std::uint8_t low_speeds_walk_version = 1;

// "High speeds:": the cells of the kept array that do not hold their index, every one of the
// memory_iterations read.
std::uint64_t high_speeds_wrong_cells(const memory_cell* array);

// "Low speeds:": 1 when the kept last cell does not hold memory_iterations - 1, else 0.
std::uint64_t low_speeds_wrong_cells(const memory_cell* last_cell);
