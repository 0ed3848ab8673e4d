// "Effective Frequency.": number formatting and a small allocation per iteration.
#pragma once

#include <cstdint>

// The kernel's four text buffers: extended, decimal, octal, hexadecimal.
struct FormattingBuffers {
  char extended[4096];
  char decimal[4096];
  char octal[4096];
  char hexadecimal[4096];
};

// Runs the given number of iterations into the buffers; returns the position
// local's last value.
std::uint64_t effective_frequency_iterations_into(FormattingBuffers& buffers,
                                                  std::uint64_t iterations);

// Whether this rank ran the workload: its buffers stay local to the kernel, so the check walk
// formats an iteration of its own after all timing.
extern bool effective_frequency_ran;

// A worker's only variant; rank 0 never runs it.
void effective_frequency_kernel();
