// Counts of the library calls a kernel makes, taken by interposing the calls in the test binary.
#pragma once

#include <cstddef>

namespace test_support {

struct CallCounts {
  long exp = 0, sin = 0, log = 0, pow = 0, sprintf = 0;
  long new_calls = 0, delete_calls = 0, array_new_calls = 0, array_delete_calls = 0;
  std::size_t smallest_new = 0, largest_new = 0, array_new_bytes = 0;
  long live_blocks = 0, most_live_blocks = 0;
  void* last_new = nullptr;
  void* last_array_new = nullptr;
};

// A function whose every result is made one unit in the last place off (its lowest bit flipped),
// as a wrong core would make it; none while `none`.
enum class Skewed { none, exp, sin, log, pow };
extern Skewed skewed;

// The calls made while a CountCalls object lives.
extern CallCounts calls;

class CountCalls {
 public:
  CountCalls();
  ~CountCalls();
};

}  // namespace test_support
