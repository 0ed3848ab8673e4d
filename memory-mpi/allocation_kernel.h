// "Power of Memory Allocation.": allocator throughput.
#pragma once

#include "memory_cell.h"

// Allocate a cell, write it, release it, memory_iterations times.
void allocation_kernel();
