// Both programs under a clock that advances in fixed steps, a fixed calendar time and fixed host
// names: every byte of the console and of the result file is then known, and must stay as the
// goldens in tests/goldens hold it. KELVARY_WRITE_GOLDENS=1 records them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"

using namespace test_support;

namespace {

struct GoldenCase {
  const char* program_name;
  const char* program;
  int ranks;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.program_name << " " << c.ranks; }

const GoldenCase golden_cases[] = {
    {"procbench", built::procbench_small, 1}, {"procbench", built::procbench_small, 2},
    {"procbench", built::procbench_small, 4}, {"membench", built::membench, 1},
    {"membench", built::membench, 2},         {"membench", built::membench, 4},
};

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

void expect_golden(const std::string& actual, const std::string& golden_name) {
  const std::string path = KELVARY_SOURCE_DIR "/tests/goldens/" + golden_name;
  if (std::getenv("KELVARY_WRITE_GOLDENS")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, read_file(path)) << "differs from " << path;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ConsoleAndFileAreByteForByteTheRecordedOnes) {
  const GoldenCase& c = GetParam();
  std::string names = "node0";
  for (int r = 1; r < c.ranks; ++r) names += "|node" + std::to_string(r);
  TempDir dir;
  JobOptions options;
  options.working_directory = dir.path();
  options.time_limit_seconds = 300;
  const JobResult job =
      run_job(mpi_command(c.ranks, c.program,
                          every_rank_env({"LD_PRELOAD=" + std::string(built::interposer_preload),
                                          "FIXTURE_NAMES=" + names, "FIXTURE_CLOCK_STEP=0.0123",
                                          "FIXTURE_TIME=1797900000", "TZ=UTC"})),
              options);
  ASSERT_FALSE(job.timed_out);
  ASSERT_EQ(job.exit_status, 0) << job.err;
  std::vector<std::string> files = dir.files();
  std::erase_if(files, [](const std::string& f) { return f.ends_with(".json"); });  // its record
  ASSERT_EQ(files.size(), 1u);
  const std::string golden = std::string(c.program_name) + "-" + std::to_string(c.ranks) + "-ranks";
  expect_golden(files[0], golden + ".name");
  expect_golden(replaced_all(job.out, dir.path(), "<dir>"), golden + ".console");
  expect_golden(read_file(dir.path() + "/" + files[0]), golden + ".file");
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(golden_cases), [](const auto& info) {
  return std::string(info.param.program_name) + std::to_string(info.param.ranks) + "Ranks";
});

}  // namespace
