// The fixed work of each procbench workload. Test fixtures build the same
// sources with smaller counts; the shipped program never does.
#pragma once

#include <cstdint>

#ifndef PROCBENCH_EFFECTIVE_FREQUENCY_ITERATIONS
#define PROCBENCH_EFFECTIVE_FREQUENCY_ITERATIONS 134217728
#endif
#ifndef PROCBENCH_STREAMING_PASS_LIMIT
#define PROCBENCH_STREAMING_PASS_LIMIT 134217728
#endif

// Iterations of the effective-frequency loop (2^27).
inline constexpr std::uint64_t effective_frequency_iterations =
    PROCBENCH_EFFECTIVE_FREQUENCY_ITERATIONS;

// The streaming loops run c = 1, 2, ... while c is below this: one pass fewer than 2^27.
inline constexpr std::uint64_t streaming_pass_limit = PROCBENCH_STREAMING_PASS_LIMIT;
// The passes each streaming loop runs.
inline constexpr std::uint64_t streaming_passes = streaming_pass_limit - 1;
