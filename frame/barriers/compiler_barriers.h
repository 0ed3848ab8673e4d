// Compiler barriers that keep measured work from being folded, hoisted or dropped.
#pragma once

#include <type_traits>

namespace frame {

// No memory access moves across this point.
inline void compiler_barrier() { asm volatile("" ::: "memory"); }

// Returns v unchanged, but the compiler can no longer know its value, so work
// on it is redone wherever the call stands (a volatile asm is never hoisted).
template <class T>
inline T opaque(T v) {
  if constexpr (std::is_floating_point_v<T> && sizeof(T) <= sizeof(double))
    asm volatile("" : "+x"(v));
  else if constexpr (!std::is_floating_point_v<T> && sizeof(T) <= sizeof(long))
    asm volatile("" : "+r"(v));
  else
    asm volatile("" : "+m"(v));
  return v;
}

}  // namespace frame
