// The walk of a streaming workload over its 4096-entry table.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t streaming_table_size = 4096;

// Table index of pass c (c from 1): 0, 1, ..., 4095, 0, 1, ...
inline std::uint64_t table_index_of_pass(std::uint64_t c) {
  return c <= streaming_table_size ? c - 1 : (c - 1) & 0xFFF;
}

// ln 11, the double 0x40032EE3B77F374C: the single-phase variants' factor.
inline constexpr double ln_11 = 2.3978952727983707;

// Which of a streaming kernel's two variants runs: rank 0's or a worker's.
enum class Variant { single_phase, worker };
