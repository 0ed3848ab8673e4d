// "High speeds:": the fill of one large block.
#pragma once

#include "memory_cell.h"

// One array of memory_iterations cells, each written and read back into the sink in ascending
// order; the array is kept. Returns it.
memory_cell* high_speeds_run(volatile memory_cell& sink);
void high_speeds_kernel();

// The array of this rank's last run of the workload, cell i holding i; null before one ran.
extern memory_cell* kept_high_speeds_array;
