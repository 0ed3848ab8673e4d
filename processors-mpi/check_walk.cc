#include "check_walk.h"

// A change to a walk's inputs or to the values it digests or checks bumps that workload's
// walk version in check_walk.h: a reference's digests of the old walk then judge no rank.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "binary128.h"
#include "compiler_barriers.h"
#include "int128.h"
#include "table_walk.h"

using frame::opaque;

namespace {

const binary128 big_addend = 0x1.000001000001p+896;
constexpr int128 max_int64 = 0x7FFFFFFFFFFFFFFF;
constexpr int128 addend = 0x200000006;

// The digits of v in the base, most significant first, without the C library.
std::string digits_of(unsigned long long v, unsigned base) {
  std::string out;
  do {
    out.insert(out.begin(), "0123456789ABCDEF"[v % base]);
    v /= base;
  } while (v != 0);
  return out;
}

}  // namespace

WorkloadCheckResult float_streaming_check() {
  ValueDigest digest;
  const int n = opaque(check_walk_rank);
  const unsigned shift = static_cast<unsigned>(n) & 63u;
  for (std::uint64_t index = 0; index < streaming_table_size; ++index) {
    const std::uint64_t i = opaque(index);
    const binary128 x = static_cast<binary128>(i) + binary128(0.25);
    const binary128 e = opaque(1) / opaque(n);  // in integers, as the kernel divides: 0
    const binary128 p = binary128_pow(x, e);
    // The kernel's exponents are 0 and 1; a fractional one reaches the rest of the function.
    const binary128 root = binary128_pow(x, opaque(binary128(1)) / opaque(binary128(n)));
    const double e1 = std::exp(static_cast<double>(i) / 8);
    const double e2 = std::exp(opaque(static_cast<double>(i)) / 8);
    const std::uint64_t c = streaming_table_size * 3 + i + 1;
    const binary128 u = (c % opaque(i + 1)) >> shift;
    const binary128 d = e1 / (e2 + 1.0);
    const binary128 s = p - d;
    const binary128 m = u * s;
    const binary128 a = m + big_addend;
    const double q = std::sqrt(static_cast<double>(i * i));
    const double sine = std::sin(q * 90.0);
    const double l = std::log(static_cast<double>(opaque(n) ^ 10));
    const binary128 b = sine * l;
    const binary128 result = a - b;
    for (const binary128& v : {e, p, root, u, d, s, m, a, b, result}) digest.add(v);
    for (const double& v : {e1, e2, q, sine, l}) digest.add(v);
  }
  return {digest.value(), std::nullopt, float_streaming_walk_version};
}

WorkloadCheckResult integer_streaming_check() {
  ValueDigest digest;
  const int n = opaque(check_walk_rank);
  const binary128 q = opaque(n);
  const int128 modulus = wrapping_add(int128_from_float(q + q), 1);
  // The single phase's shift: the worker's (n & 127) would leave nothing of r < 7.
  const unsigned shift = 1;
  digest.add(modulus);
  for (std::uint64_t index = 0; index < streaming_table_size; ++index) {
    const std::uint64_t i = opaque(index);
    const int128 c = static_cast<int128>((static_cast<uint128>(i + 1) << 64) |
                                         (i * 0x9E3779B97F4A7C15u));
    const int128 t = static_cast<int128>(i) * 0x1234567;
    const int128 r = c % opaque(modulus);
    const int128 h = r >> shift;
    const int128 v = wrapping_sub(t, max_int64);
    const int128 p = wrapping_mul(h, v);
    const double d = static_cast<double>(wrapping_add(p, addend));
    const double root = std::sqrt(static_cast<double>(i * i));
    const double s = std::sin(root * 90.0);
    const double l = std::log(static_cast<double>(opaque(n) ^ 10));
    const int128 result = int128_from_double(d - s * l);
    for (const int128& value : {r, h, v, p, result}) digest.add(value);
    for (const double& value : {d, root, s, l}) digest.add(value);
  }
  return {digest.value(), std::nullopt, integer_streaming_walk_version};
}

WorkloadCheckResult logic_streaming_check(const std::uint8_t* table) {
  std::uint64_t wrong = 0;
  const volatile std::uint8_t* const entries = table;
  for (std::uint64_t i = 0; i < streaming_table_size; ++i) wrong += entries[i] != 1;
  return {std::nullopt, wrong, logic_streaming_walk_version};
}

WorkloadCheckResult effective_frequency_check(const FormattingBuffers& buffers) {
  const auto text = [](const char (&buffer)[4096]) {
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  };
  const std::string extended = text(buffers.extended), decimal = text(buffers.decimal),
                    octal = text(buffers.octal), hexadecimal = text(buffers.hexadecimal);
  ValueDigest digest;
  for (const std::string* t : {&extended, &decimal, &octal, &hexadecimal}) {
    digest.add(t->data(), t->size() + 1);  // with its NUL, so that texts cannot run together
  }
  std::uint64_t wrong = 0;
  wrong += decimal != digits_of(~0ULL, 10);
  wrong += octal != digits_of(~0ULL, 8);
  wrong += hexadecimal != digits_of(~0ULL, 16);
  char* end = nullptr;
  const long double read_back = std::strtold(extended.c_str(), &end);
  wrong += !(extended.size() > 2 && extended.compare(0, 2, "0X") == 0 && *end == '\0' &&
             read_back == static_cast<long double>(DBL_MAX));
  return {digest.value(), wrong, effective_frequency_walk_version};
}

WorkloadCheckResult effective_frequency_check() {
  FormattingBuffers buffers;
  effective_frequency_iterations_into(buffers, 1);
  return effective_frequency_check(buffers);
}
