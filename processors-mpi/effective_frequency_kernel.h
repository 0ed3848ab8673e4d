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

// The buffers of this rank's last run of the workload, holding one iteration's four texts; null
// before one ran. Never released.
extern FormattingBuffers* kept_formatting_buffers;

// A worker's only variant; rank 0 never runs it.
void effective_frequency_kernel();
