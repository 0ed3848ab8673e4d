// The limit on open files: every rank's soft limit raised to its hard limit before MPI_Init, and
// rank 0's warning, before its first phase, when its limit is below what a job across hosts needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"

namespace {

using namespace test_support;

constexpr int ranks = 4;
constexpr long margin = 64;  // rank 0's own files, beside one for each rank on another host

std::string limit_option(long soft, long hard) {
  return "--nofile=" + std::to_string(soft) + ":" + std::to_string(hard);
}

// The start of the warning for a need of needed files, remote ranks on other hosts and a limit.
std::string warning(long needed, int remote, long limit) {
  return "fixture: rank 0 needs up to " + std::to_string(needed) +
         " open files, one for each of the " + std::to_string(remote) +
         " ranks on other hosts and " + std::to_string(margin) + " of its own, but its limit is " +
         std::to_string(limit) + ": past it a job across hosts hangs.";
}

struct LimitCase {
  const char* name;
  // Set on rank 0 only: the launcher's count of its host's ranks, as a launcher that placed the
  // others on other hosts would give it; "" hides the launcher's count.
  const char* local_count;
  long limit;  // rank 0's soft and hard limit
  int remote;  // the ranks on other hosts rank 0 counts
  bool warns;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// The four ranks all run on this host. Only a launcher's count below four puts some on other
// hosts; without a count rank 0 cannot tell, and counts the others as on other hosts.
const LimitCase limit_cases[] = {
    {"OneHostBelowNeed", nullptr, margin - 1, 0, false},
    {"WithoutLocalCountBelowNeed", "", margin + ranks - 2, ranks - 1, true},
    {"ThreeOnOtherHostsBelowNeed", "1", margin + ranks - 2, ranks - 1, true},
    {"ThreeOnOtherHostsAtNeed", "1", margin + ranks - 1, ranks - 1, false},
    {"OneOnAnotherHostBelowNeed", "3", margin, 1, true},
};

class RankZeroLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RankZeroLimit, WarnsBeforeTheFirstPhaseOnlyForRanksOnOtherHostsBelowTheNeed) {
  const LimitCase& c = GetParam();
  std::vector<std::string> rank_zero;
  if (c.local_count && !*c.local_count)
    rank_zero = {"env", "-u", "OMPI_COMM_WORLD_LOCAL_SIZE", "-u", "MPI_LOCALNRANKS"};
  else if (c.local_count)
    rank_zero = {"env", std::string("OMPI_COMM_WORLD_LOCAL_SIZE=") + c.local_count,
                 std::string("MPI_LOCALNRANKS=") + c.local_count};
  for (const std::string& part : {std::string("prlimit"), limit_option(c.limit, c.limit),
                                  std::string(built::fixture_program)})
    rank_zero.push_back(part);
  TempDir dir;
  const JobResult run =
      run_job(mpi_command({{1, rank_zero}, {ranks - 1, {built::fixture_program}}}),
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("Multi-Thread Enabled:"), std::string::npos) << run.out;
  if (!c.warns) {
    EXPECT_EQ(run.err.find("open files"), std::string::npos) << run.err;
    return;
  }
  const std::size_t said = run.err.find(warning(c.remote + margin, c.remote, c.limit));
  ASSERT_NE(said, std::string::npos) << run.err;
  EXPECT_LT(said, run.err.find("fixture: [")) << run.err;
  EXPECT_NE(run.err.find("ulimit -n " + std::to_string(c.remote + margin), said),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("PropagateResourceLimits", said), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RankZeroLimit, ::testing::ValuesIn(limit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Started without a launcher, the program is a job of one rank: no connection to another host.
TEST(OpenFilesLimit, ASingletonUnderALowLimitGivesNoWarning) {
  TempDir dir;
  const JobResult run =
      run_job({"prlimit", limit_option(margin / 2, margin / 2), built::fixture_program},
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(dir.files().size(), 2u) << run.out;  // the result file and its run record
  EXPECT_EQ(run.err.find("open files"), std::string::npos) << run.err;
}

// Each rank's own limit, as the fixture logs it at MPI_Init.
std::vector<std::string> limits_at_init(const JobResult& run) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(run.err))
    if (line.starts_with("open files at MPI_Init: ")) found.push_back(line);
  std::sort(found.begin(), found.end());
  return found;
}

TEST(OpenFilesLimit, EveryRankRaisesItsSoftLimitToItsHardLimitBeforeMpiInit) {
  TempDir dir;
  const std::vector<std::string> rank = {"prlimit", limit_option(32, 4096), built::fixture_program};
  const JobResult run =
      run_job(mpi_command({{ranks, rank}}, every_rank_env({"FIXTURE_LOG_OPEN_FILES=1"})),
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> expected;
  for (int r = 0; r < ranks; ++r)
    expected.push_back("open files at MPI_Init: rank=" + std::to_string(r) +
                       " soft=4096 hard=4096");
  EXPECT_EQ(limits_at_init(run), expected) << run.err;
  EXPECT_EQ(run.err.find("rank 0 needs up to"), std::string::npos) << run.err;
}

TEST(OpenFilesLimit, ALauncherStartedUnderALowLimitGivesTheWarningAndTheRunCompletes) {
  TempDir dir;
  // Rank 0's launcher count leaves the other ranks to other hosts.
  const std::vector<std::string> rank_zero = {"env", "OMPI_COMM_WORLD_LOCAL_SIZE=1",
                                              "MPI_LOCALNRANKS=1", built::fixture_program};
  std::vector<std::string> command = {"prlimit", limit_option(margin, margin)};
  for (const std::string& part :
       mpi_command({{1, rank_zero}, {ranks - 1, {built::fixture_program}}}))
    command.push_back(part);
  const JobResult run =
      run_job(command, {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::size_t said = run.err.find(warning(margin + ranks - 1, ranks - 1, margin));
  ASSERT_NE(said, std::string::npos) << run.err;
  EXPECT_LT(said, run.err.find("fixture: [")) << run.err;
}

}  // namespace
