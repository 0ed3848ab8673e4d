// "Integer Streaming.": 128-bit integer and double work over a 4096-entry table.
#pragma once

#include <cstdint>

#include "int128.h"
#include "table_walk.h"

// Runs the passes c = 1 .. pass_limit - 1 with n the job size (single phase)
// or the worker's rank; returns the table, which is never released.
int128* integer_streaming_passes(Variant variant, int n, std::uint64_t pass_limit);

// The table this rank's last run of the workload kept; null before one ran.
extern int128* kept_integer_table;

// Rank 0's single phase.
void integer_streaming_kernel(int nproc);

// A worker's multi phase.
void integer_streaming_worker_kernel(int iproc);
