// The shipped procbench at its full counts: minutes, not seconds, so it has a binary of its own
// and stays out of the quick loop.
#include <gtest/gtest.h>

#include "support/built_paths.h"
#include "support/program_reports.h"

using namespace test_support;

namespace {

TEST(ProcbenchFullCounts, TwoRanksPrintEveryLineOnBothStreams) {
  expect_program_run(run_program(built::procbench, 2, 1800), 2, procbench);
}

}  // namespace
