// binary128: IEEE 754 quadruple precision and its power function.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 113
#include <cmath>
// Where long double is binary128 the platform's own type and powl serve.
using binary128 = long double;
inline binary128 binary128_pow(binary128 x, binary128 y) { return std::pow(x, y); }
#else
// Elsewhere (x86-64) binary128 is __float128 and its power function is libm's powf128.
using binary128 = __float128;
extern "C" __float128 binary128_libm_pow(__float128, __float128) __asm__("powf128");
inline binary128 binary128_pow(binary128 x, binary128 y) { return binary128_libm_pow(x, y); }
#endif

static_assert(sizeof(binary128) == 16);
