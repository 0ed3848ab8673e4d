// The check walk: after all timing each rank redoes a streaming workload's per-pass arithmetic
// over every table index once, with inputs the same on every rank, and digests every
// intermediate value; what has a known answer (Logic's table, the four formatted texts) is
// checked against it. A digest is only compared with those of ranks alike in build, C and math
// library and CPU features: the library's results may differ between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "effective_frequency_kernel.h"

// FNV-1a, 64 bits, over the exact bytes of each value in turn: fast, and one flipped bit in any
// value changes it.
class ValueDigest {
 public:
  void add(const void* bytes, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ b[i]) * 0x100000001B3u;
  }
  template <class T>
  void add(const T& value) {
    add(&value, sizeof value);
  }
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = 0xCBF29CE484222325u;
};

// One workload's check on one rank: a digest to compare with alike ranks', and the count of
// values that differ from a known answer (0: all right); either may be absent. The walk's
// version goes with them into the record.
struct WorkloadCheckResult {
  std::optional<std::uint64_t> digest;
  std::optional<std::uint64_t> wrong_values;
  std::uint8_t walk_version = 0;
};

// Each workload's walk version, written with its digest: a reference's known digest is the
// answer only for a rank of the same version. Bump a workload's when its walk's inputs or the
// values it digests or checks change (another input, one more intermediate), since every
// healthy rank's digest then differs from one made before.
inline constexpr std::uint8_t float_streaming_walk_version = 1;
inline constexpr std::uint8_t integer_streaming_walk_version = 1;
inline constexpr std::uint8_t logic_streaming_walk_version = 1;
inline constexpr std::uint8_t effective_frequency_walk_version = 1;

// The rank the walk stands in for: the same on every rank, and hidden from the compiler so
// that every call is made at run time.
inline constexpr int check_walk_rank = 3;

// "Float Streaming.": per index i, x = i + 1/4, e = 1 / 3 in integers as the kernel divides (0),
// powq(x, e) and powq(x, 1/3 in binary128), two exp(i / 8),
// the quotient, difference, product and sum with K, sqrt(i * i), sin(90 sqrt(i * i)),
// log(3 ^ 10) and the final difference; the remainder term is (4096 * 3 + i + 1) % (i + 1)
// shifted by 3, the worker's shift.
WorkloadCheckResult float_streaming_check();

// "Integer Streaming.": per index i, the modulus 2 * 3 + 1 formed through binary128, c =
// (i + 1) * 2^64 + i * 0x9E3779B97F4A7C15 and its 128-bit remainder, the shift by 1, the
// wrapping difference and product with the stand-in table value t = i * 0x1234567, the
// conversions to and from double, sqrt, sin and log as the kernel makes them.
WorkloadCheckResult integer_streaming_check();

// "Logic Streaming.": the entries of the kept table that are not 1.
WorkloadCheckResult logic_streaming_check(const std::uint8_t* table);

// "Effective Frequency.": the four texts against their known answers (the integer ones by digit
// arithmetic, "%LA" by reading it back to DBL_MAX), and their digest.
WorkloadCheckResult effective_frequency_check(const FormattingBuffers& buffers);

// The same for one iteration the walk formats into buffers of its own, through the kernel's own
// iterations, so that this rank's C library is what is checked.
WorkloadCheckResult effective_frequency_check();
