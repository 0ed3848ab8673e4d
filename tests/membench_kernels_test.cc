// The three memory kernels at their real counts: every allocation, release
// and cell they make, counted at the global allocation functions.
#include <gtest/gtest.h>

#include "allocation_kernel.h"
#include "high_speeds_kernel.h"
#include "low_speeds_kernel.h"
#include "memory_checks.h"
#include "support/call_counters.h"

using test_support::calls;
using test_support::CountCalls;

namespace {

constexpr long iterations = 16777216;

TEST(MemoryKernels, PowerAllocatesAndReleasesEveryCellWithOneLiveAtATime) {
  {
    CountCalls counting;
    allocation_kernel();
  }
  EXPECT_EQ(calls.new_calls, iterations);
  EXPECT_EQ(calls.delete_calls, iterations);
  EXPECT_EQ(calls.smallest_new, 16u);
  EXPECT_EQ(calls.largest_new, 16u);
  EXPECT_EQ(calls.most_live_blocks, 1);
  EXPECT_EQ(calls.live_blocks, 0);
  EXPECT_EQ(calls.array_new_calls, 0);
}

TEST(MemoryKernels, LowKeepsEveryCellAndReadsTheLastBack) {
  volatile memory_cell sink = 1;
  memory_cell* last;
  {
    CountCalls counting;
    last = low_speeds_run(sink);
  }
  EXPECT_EQ(calls.new_calls, iterations);
  EXPECT_EQ(calls.delete_calls, 0);
  EXPECT_EQ(calls.smallest_new, 16u);
  EXPECT_EQ(calls.largest_new, 16u);
  EXPECT_EQ(calls.last_new, last);
  EXPECT_TRUE(*last == 16777215);
  EXPECT_TRUE(sink == 16777215);
}

TEST(MemoryKernels, HighFillsOneArrayInOrderAndKeepsIt) {
  volatile memory_cell sink = 1;
  memory_cell* array;
  {
    CountCalls counting;
    array = high_speeds_run(sink);
  }
  EXPECT_EQ(calls.array_new_calls, 1);
  EXPECT_EQ(calls.array_new_bytes, 268435456u);
  EXPECT_EQ(calls.last_array_new, array);
  EXPECT_EQ(calls.array_delete_calls, 0);
  EXPECT_EQ(calls.new_calls, 0);
  for (std::uint64_t i = 0; i < iterations; ++i) {
    ASSERT_EQ(static_cast<std::uint64_t>(array[i] >> 64), 0u) << i;
    ASSERT_EQ(static_cast<std::uint64_t>(array[i]), i);
  }
  EXPECT_TRUE(sink == 16777215);
}

TEST(MemoryChecks, KeptCellsAgainstTheirIndexOneFlippedBitCounted) {
  volatile memory_cell sink = 0;
  memory_cell* const array = high_speeds_run(sink);
  EXPECT_EQ(high_speeds_wrong_cells(array), 0u);
  array[iterations / 2] ^= memory_cell{1} << 100;
  array[iterations - 1] ^= 1;
  EXPECT_EQ(high_speeds_wrong_cells(array), 2u);

  memory_cell* const last = low_speeds_run(sink);
  EXPECT_EQ(low_speeds_wrong_cells(last), 0u);
  *last ^= memory_cell{1} << 64;
  EXPECT_EQ(low_speeds_wrong_cells(last), 1u);
}

}  // namespace
