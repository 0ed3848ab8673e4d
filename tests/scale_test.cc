// 256 ranks on 64 hosts of their own (tests/cluster/cluster.sh up scale), four a host: every
// worker's lines exact and naming its own host, through the remote-shell launcher of the build
// tree's launcher (mpirun or hydra).
#include <gtest/gtest.h>

#include "support/job_runner.h"
#include "support/namespace_cluster.h"
#include "support/program_reports.h"

using namespace test_support;

namespace {

const NamespaceCluster sixty_four_hosts{"kelscale", 64, 4};

struct ScaleCase {
  const char* name;
  const ProgramFacts* program;
  const char* binary;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

const ScaleCase scale_cases[] = {
    {"ReducedCountProcbench", &procbench, PROCBENCH_SMALL},
    {"ReducedCountMembench", &membench, MEMBENCH_SMALL},
};

class SixtyFourHosts : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SixtyFourHosts, TwoHundredFiftySixRanksReportEveryWorkerWithItsOwnHost) {
  const std::string missing = sixty_four_hosts.missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const ScaleCase& c = GetParam();
  TempDir hosts, work;
  JobOptions options;
  options.time_limit_seconds = 600;
  const ProgramRun run =
      run_in_directory(sixty_four_hosts.command(hosts.path(), c.binary), work.path(), options);
  expect_program_run(run, 256, *c.program, [](int r) { return sixty_four_hosts.host_of_rank(r); });
}

INSTANTIATE_TEST_SUITE_P(Cases, SixtyFourHosts, ::testing::ValuesIn(scale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
