// 256 ranks on 64 hosts of their own (tests/cluster/cluster.sh up scale), four a host: every
// worker's lines exact and naming its own host, through the remote-shell launcher of the build
// tree's launcher (mpirun or hydra).
#include <gtest/gtest.h>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/namespace_cluster.h"
#include "support/program_reports.h"
#include "support/reduced_count_programs.h"

using namespace test_support;

namespace {

const NamespaceCluster sixty_four_hosts{"kelscale", 64, 4};

class SixtyFourHosts : public ::testing::TestWithParam<ReducedCountProgram> {};

TEST_P(SixtyFourHosts, TwoHundredFiftySixRanksReportEveryWorkerWithItsOwnHost) {
  const std::string missing = sixty_four_hosts.missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const ReducedCountProgram& c = GetParam();
  TempDir hosts, work;
  JobOptions options;
  options.time_limit_seconds = 600;
  const ProgramRun run =
      run_in_directory(sixty_four_hosts.command(hosts.path(), c.binary), work.path(), options);
  expect_program_run(run, 256, *c.program, [](int r) { return sixty_four_hosts.host_of_rank(r); });
}

INSTANTIATE_TEST_SUITE_P(Cases, SixtyFourHosts, ::testing::ValuesIn(reduced_count_programs),
                         [](const auto& info) { return std::string(info.param.name); });

// Every rank started under a limit on open files, as the hosts would give it; the launcher keeps
// its own. Rank 0 holds a connection to each of the 252 ranks on other hosts: a soft limit of 200
// would hang the job, and a hard limit below 252 + 64 gets the warning.
struct LimitCase {
  const char* name;
  int soft, hard;
  bool warns;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase limit_cases[] = {
    {"SoftLimitBelowTheWorkersIsRaised", 200, 4096, false},
    {"HardLimitBelowTheNeedWarns", 310, 310, true},
};

class SixtyFourHostsLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SixtyFourHostsLimit, CompletesAndWarnsBeforeTheFirstWorkloadOnlyBelowTheNeed) {
  const std::string missing = sixty_four_hosts.missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const LimitCase& c = GetParam();
  TempDir hosts, work;
  std::vector<std::string> command = sixty_four_hosts.command(hosts.path(), "/usr/bin/prlimit");
  command.push_back("--nofile=" + std::to_string(c.soft) + ":" + std::to_string(c.hard));
  command.push_back(built::procbench_small);
  JobOptions options;
  options.time_limit_seconds = 120;
  const ProgramRun run = run_in_directory(command, work.path(), options);
  expect_program_run(run, 256, procbench, [](int r) { return sixty_four_hosts.host_of_rank(r); });
  const std::string warning =
      "procbench: rank 0 needs up to 316 open files, one for each of the "
      "252 ranks on other hosts and 64 of its own, but its limit is " +
      std::to_string(c.hard) + ":";
  const std::size_t said = run.job.err.find(warning);
  if (!c.warns) {
    EXPECT_EQ(said, std::string::npos) << run.job.err;
    return;
  }
  ASSERT_NE(said, std::string::npos) << run.job.err;
  EXPECT_LT(said, run.job.err.find("procbench: [")) << run.job.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, SixtyFourHostsLimit, ::testing::ValuesIn(limit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
