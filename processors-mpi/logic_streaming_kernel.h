// "Logic Streaming.": integer logic, an unsigned conversion and a comparison per pass.
#pragma once

#include <cstdint>

// Runs the passes c = 1 .. pass_limit - 1; returns the table of truth values,
// which is never released.
std::uint8_t* logic_streaming_passes(std::uint64_t pass_limit);

// The table of this rank's last run of the workload, 1 in every entry; null before one ran.
extern std::uint8_t* kept_logic_table;

// The same work on rank 0 and on every worker.
void logic_streaming_kernel();
