#include "integer_streaming_kernel.h"

#include <cmath>

#include "binary128.h"
#include "compiler_barriers.h"
#include "pass_counts.h"

using frame::opaque;

namespace {

constexpr int128 max_int64 = 0x7FFFFFFFFFFFFFFF;
constexpr int128 addend = 0x200000006;  // 2^33 + 6

template <Variant variant>
int128* passes(int n, std::uint64_t pass_limit) {
  volatile std::uint64_t table_index = 0;
  auto* const integer_table = new int128[streaming_table_size]();
  volatile int128* const table = integer_table;

  // M = 2n + 1, formed through binary128 as the measured work requires.
  const binary128 q = opaque(n);
  const int128 modulus = wrapping_add(int128_from_float(q + q), 1);
  const unsigned shift = variant == Variant::worker ? static_cast<unsigned>(n) & 127u : 1u;
  const int128 limit = static_cast<int128>(pass_limit);

  for (int128 c = 1; c < limit; c = c + 1) {
    table_index = table_index_of_pass(static_cast<std::uint64_t>(c));
    const int128 t = table[table_index];
    const int128 r = c % opaque(modulus);  // a real 128-bit remainder on every pass
    const int128 h = r >> shift;
    const int128 v = wrapping_sub(t, max_int64);
    const int128 p = wrapping_mul(h, v);
    const double d = static_cast<double>(wrapping_add(p, addend));
    const double root = std::sqrt(static_cast<double>(table_index * table_index));
    const double s = std::sin(root * 90.0);
    const double l =
        variant == Variant::worker ? std::log(static_cast<double>(opaque(n) ^ 10)) : ln_11;
    table[table_index] = int128_from_double(d - s * l);
  }
  return integer_table;
}

}  // namespace

int128* kept_integer_table = nullptr;

int128* integer_streaming_passes(Variant variant, int n, std::uint64_t pass_limit) {
  return variant == Variant::worker ? passes<Variant::worker>(n, pass_limit)
                                    : passes<Variant::single_phase>(n, pass_limit);
}

void integer_streaming_kernel(int nproc) {
  kept_integer_table =
      integer_streaming_passes(Variant::single_phase, nproc, streaming_pass_limit);
}

void integer_streaming_worker_kernel(int iproc) {
  kept_integer_table = integer_streaming_passes(Variant::worker, iproc, streaming_pass_limit);
}
