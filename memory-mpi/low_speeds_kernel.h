// "Low speeds:": allocate and keep.
#pragma once

#include "memory_cell.h"

// Allocate a cell, write it, read it back into the sink, memory_iterations times; the cells are
// kept. Returns the last cell.
memory_cell* low_speeds_run(volatile memory_cell& sink);
void low_speeds_kernel();

// The last cell of this rank's last run of the workload, holding memory_iterations - 1; null
// before one ran.
extern memory_cell* kept_low_speeds_cell;
