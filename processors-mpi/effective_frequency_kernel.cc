#include "effective_frequency_kernel.h"

#include <cfloat>
#include <cstdio>
#include <new>

#include "compiler_barriers.h"
#include "pass_counts.h"

using frame::opaque;

namespace {

// Four 32-bit fields, allocated, zeroed and released every iteration.
struct SmallObject {
  std::uint32_t field[4];
};
static_assert(sizeof(SmallObject) == 16);

// "%LA" is the conversion of the platform's long double: binary128 on the
// reference platform, the x87 extended type here. Both hold DBL_MAX exactly.
constexpr long double extended_value = DBL_MAX;
constexpr unsigned long long integer_value = ~0ULL;

}  // namespace

std::uint64_t effective_frequency_iterations_into(FormattingBuffers& buffers,
                                                  std::uint64_t iterations) {
  volatile std::uint64_t position = 0;
  for (std::uint64_t i = 0; i != iterations; ++i) {
    position = i <= 4096 ? i : i % 4096;
    // Hidden formats and values: every call formats at run time.
    std::sprintf(buffers.extended, opaque("%LA"), extended_value);
    std::sprintf(buffers.decimal, opaque("%llu"), opaque(integer_value));
    std::sprintf(buffers.octal, opaque("%llo"), opaque(integer_value));
    std::sprintf(buffers.hexadecimal, opaque("%llX"), opaque(integer_value));
    void* const memory = ::operator new(sizeof(SmallObject));
    volatile std::uint32_t* const fields = static_cast<SmallObject*>(memory)->field;
    for (int f = 0; f < 4; ++f) fields[f] = 0;
    ::operator delete(opaque(memory));
  }
  return position;
}

bool effective_frequency_ran = false;

void effective_frequency_kernel() {
  FormattingBuffers buffers;
  effective_frequency_iterations_into(buffers, effective_frequency_iterations);
  effective_frequency_ran = true;
}
