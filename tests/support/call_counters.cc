// Stands in front of libm, libquadmath, the C library's sprintf and the global allocation
// functions. Deliberately includes none of their headers.
#include "call_counters.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <new>

namespace test_support {

CallCounts calls;
Skewed skewed = Skewed::none;
static bool counting = false;

CountCalls::CountCalls() {
  calls = CallCounts{};
  counting = true;
}
CountCalls::~CountCalls() { counting = false; }

}  // namespace test_support

using test_support::calls;
using test_support::counting;
using test_support::Skewed;
using test_support::skewed;

namespace {

// The result with its lowest bit flipped when the function is the skewed one.
template <class Float>
Float skewed_if(Skewed which, Float result) {
  if (skewed != which) return result;
  unsigned char bytes[sizeof result];
  __builtin_memcpy(bytes, &result, sizeof result);
  bytes[0] ^= 1;  // little-endian: the significand's last bit
  __builtin_memcpy(&result, bytes, sizeof result);
  return result;
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void* counted_new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (counting) {
    ++calls.new_calls;
    if (!calls.smallest_new || size < calls.smallest_new) calls.smallest_new = size;
    if (size > calls.largest_new) calls.largest_new = size;
    calls.last_new = p;
    if (++calls.live_blocks > calls.most_live_blocks) calls.most_live_blocks = calls.live_blocks;
  }
  return p;
}

void counted_delete(void* p) {
  if (counting && p) {
    ++calls.delete_calls;
    --calls.live_blocks;
  }
  std::free(p);
}

}  // namespace

extern "C" {

double exp(double x) {
  static const auto real = next<double (*)(double)>("exp");
  if (counting) ++calls.exp;
  return skewed_if(Skewed::exp, real(x));
}

double sin(double x) {
  static const auto real = next<double (*)(double)>("sin");
  if (counting) ++calls.sin;
  return skewed_if(Skewed::sin, real(x));
}

double log(double x) {
  static const auto real = next<double (*)(double)>("log");
  if (counting) ++calls.log;
  return skewed_if(Skewed::log, real(x));
}

__float128 powq(__float128 x, __float128 y) {
  // The test defines powq itself, so the linker may leave libquadmath out of its needs.
  static const auto real = reinterpret_cast<__float128 (*)(__float128, __float128)>(
      dlsym(dlopen("libquadmath.so.0", RTLD_NOW | RTLD_GLOBAL), "powq"));
  if (counting) ++calls.pow;
  return skewed_if(Skewed::pow, real(x, y));
}

int vsprintf(char*, const char*, va_list);

int sprintf(char* buffer, const char* format, ...) {
  if (counting) ++calls.sprintf;
  va_list args;
  va_start(args, format);
  const int n = vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

}  // extern "C"

void* operator new(std::size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }

void* operator new[](std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (counting) {
    ++calls.array_new_calls;
    calls.array_new_bytes = size;
    calls.last_array_new = p;
  }
  return p;
}
void operator delete[](void* p) noexcept {
  if (counting && p) ++calls.array_delete_calls;
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }
