// 128-bit integers: wrapping arithmetic and a conversion from double defined for every input.
#pragma once

using int128 = __int128;
using uint128 = unsigned __int128;

inline constexpr int128 int128_max = static_cast<int128>(~uint128{0} >> 1);
inline constexpr int128 int128_min = -int128_max - 1;

// Two's complement wrap-around, which signed arithmetic does not promise.
inline int128 wrapping_sub(int128 a, int128 b) {
  return static_cast<int128>(static_cast<uint128>(a) - static_cast<uint128>(b));
}
inline int128 wrapping_add(int128 a, int128 b) {
  return static_cast<int128>(static_cast<uint128>(a) + static_cast<uint128>(b));
}
inline int128 wrapping_mul(int128 a, int128 b) {
  return static_cast<int128>(static_cast<uint128>(a) * static_cast<uint128>(b));
}

// Truncates toward zero; a NaN gives 0 and anything beyond the range its nearer limit.
inline int128 int128_from_double(double d) {
  if (__builtin_expect(__builtin_fabs(d) < 0x1p127, 1)) return static_cast<int128>(d);
  if (d != d) return 0;
  return d > 0 ? int128_max : int128_min;
}

// The same for binary128 values (the integer kernel's modulus).
template <class Float>
inline int128 int128_from_float(Float f) {
  if (__builtin_expect(f < Float(0x1p127) && f >= -Float(0x1p127), 1))
    return static_cast<int128>(f);
  if (f != f) return 0;
  return f > 0 ? int128_max : int128_min;
}
