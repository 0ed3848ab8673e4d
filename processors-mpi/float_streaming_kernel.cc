#include "float_streaming_kernel.h"

#include <cmath>

#include "compiler_barriers.h"
#include "pass_counts.h"

using frame::opaque;

namespace {

// K = 2^896 + 2^872 + 2^848, exact in a double and so in binary128.
const binary128 big_addend = 0x1.000001000001p+896;

template <Variant variant>
binary128* passes(int n, std::uint64_t pass_limit) {
  volatile std::uint64_t table_index = 0;
  auto* const float_table = new binary128[streaming_table_size]();
  volatile binary128* const table = float_table;
  const unsigned shift = variant == Variant::worker ? static_cast<unsigned>(n) & 63u : 1u;

  for (std::uint64_t c = 1; c < pass_limit; ++c) {
    table_index = table_index_of_pass(c);
    const binary128 x = table[table_index];
    // Both operands hidden: with the dividend known, compilers turn 1 / n into a compare.
    const binary128 e = opaque(1) / opaque(n);  // the division is redone on every pass
    const binary128 p = binary128_pow(x, e);
    const double e1 = std::exp(static_cast<double>(table_index));
    const double e2 = std::exp(static_cast<double>(table_index));
    const binary128 u = (c % (table_index + 1)) >> shift;
    const binary128 d = e1 / (e2 + 1.0);
    const binary128 s = p - d;
    const binary128 m = u * s;
    const binary128 a = m + big_addend;
    const double q = std::sqrt(static_cast<double>(table_index * table_index));
    const double sine = std::sin(q * 90.0);
    const double l =
        variant == Variant::worker ? std::log(static_cast<double>(opaque(n) ^ 10)) : ln_11;
    const binary128 b = sine * l;
    table[table_index] = a - b;
  }
  return float_table;
}

}  // namespace

binary128* kept_float_table = nullptr;

binary128* float_streaming_passes(Variant variant, int n, std::uint64_t pass_limit) {
  return variant == Variant::worker ? passes<Variant::worker>(n, pass_limit)
                                    : passes<Variant::single_phase>(n, pass_limit);
}

void float_streaming_kernel(int nproc) {
  kept_float_table = float_streaming_passes(Variant::single_phase, nproc, streaming_pass_limit);
}

void float_streaming_worker_kernel(int iproc) {
  kept_float_table = float_streaming_passes(Variant::worker, iproc, streaming_pass_limit);
}
