// "Float Streaming.": binary128 arithmetic with the math library over a 4096-entry table.
#pragma once

#include <cstdint>

#include "binary128.h"
#include "table_walk.h"

// Runs the passes c = 1 .. pass_limit - 1 with n the job size (single phase)
// or the worker's rank; returns the table, which is never released.
binary128* float_streaming_passes(Variant variant, int n, std::uint64_t pass_limit);

// The table this rank's last run of the workload kept; null before one ran. The check walk reads
// it after all timing.
extern binary128* kept_float_table;

// Rank 0's single phase.
void float_streaming_kernel(int nproc);

// A worker's multi phase.
void float_streaming_worker_kernel(int iproc);
