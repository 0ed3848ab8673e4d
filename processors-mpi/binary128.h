// binary128: IEEE 754 quadruple precision and its power function.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 113
#include <cmath>
// Where long double is binary128 the platform's own type and powl serve.
using binary128 = long double;
inline binary128 binary128_pow(binary128 x, binary128 y) { return std::pow(x, y); }
#else
// Elsewhere (x86-64) binary128 is __float128. Of the platform's two power functions for it,
// libquadmath's powq is the faster (bench/binary128_pow_bench: 7 ns against libm's powf128 23 ns
// at exponent 0, 15 ns against 36 ns at exponent 1), so the kernel calls powq.
#include <quadmath.h>
using binary128 = __float128;
inline binary128 binary128_pow(binary128 x, binary128 y) { return powq(x, y); }
#endif

static_assert(sizeof(binary128) == 16);
