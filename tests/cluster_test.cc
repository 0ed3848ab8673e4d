// Both programs across three hosts: network and UTS namespaces on this machine, joined by a
// bridge, launched with mpirun's own remote-shell launcher (tests/cluster/cluster.sh makes them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/job_runner.h"
#include "support/program_reports.h"

using namespace test_support;

namespace {

const char* const cluster_dir = KELVARY_SOURCE_DIR "/tests/cluster";

// Two slots on each host, filled in order: ranks 0 and 1 on node1, 2 and 3 on node2, 4 and 5 on
// node3.
constexpr int ranks = 6;
std::string host_of_rank(int rank) { return "node" + std::to_string(rank / 2 + 1); }

struct ClusterCase {
  const char* name;
  const ProgramFacts* program;  // a pointer: g++ 12 miscompiles such arrays with a reference
  const char* binary;
  std::vector<std::string> btl;   // transports to allow; empty: Open MPI's choice
  const char* failure = nullptr;  // null: the exact report, each worker with its own host
};

void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

const ClusterCase cluster_cases[] = {
    {"MembenchReportsEveryWorkerWithItsOwnHost", &membench, MEMBENCH, {}},
    {"ProcbenchReportsEveryWorkerWithItsOwnHost", &procbench, PROCBENCH_SMALL, {}},
    // The hosts share nothing but the bridge: with shared memory as the only transport, rank 0
    // cannot reach the workers on node2 and node3.
    {"SharedMemoryAloneCannotCrossHosts",
     &membench,
     MEMBENCH,
     {"--mca", "btl", "self,vader"},
     "unable to reach each other"},
    {"TcpAloneCarriesTheWholeRun", &membench, MEMBENCH, {"--mca", "btl", "self,tcp"}},
};

class ThreeHosts : public ::testing::TestWithParam<ClusterCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    if (!std::filesystem::exists("/run/netns/kelvary-node1"))
      GTEST_SKIP() << "the cluster's namespaces are missing (tests/cluster/cluster.sh up)";
    std::ofstream(hosts.path() + "/hostfile") << "node1 slots=2\nnode2 slots=2\nnode3 slots=2\n";
  }

  // mpirun itself runs on node1, as a user would start it on a login node of the job.
  std::vector<std::string> command(const std::string& program,
                                   const std::vector<std::string>& btl) {
    std::vector<std::string> c{"ip",
                               "netns",
                               "exec",
                               "kelvary-node1",
                               "unshare",
                               "--uts",
                               "sh",
                               "-c",
                               "hostname node1 && exec \"$@\"",
                               "sh",
                               MPIEXEC_EXECUTABLE,
                               "--hostfile",
                               hosts.path() + "/hostfile",
                               "--mca",
                               "plm_rsh_agent",
                               std::string(cluster_dir) + "/host-agent.sh",
                               "-n",
                               std::to_string(ranks)};
    c.insert(c.end(), btl.begin(), btl.end());
    c.push_back(program);
    return c;
  }

  TempDir hosts, work;
};

TEST_P(ThreeHosts, EndsAsOnARealCluster) {
  const ClusterCase& c = GetParam();
  JobOptions options;
  options.time_limit_seconds = 300;
  const ProgramRun run = run_in_directory(command(c.binary, c.btl), work.path(), options);
  if (!c.failure) {
    expect_program_run(run, ranks, *c.program, host_of_rank);
    return;
  }
  EXPECT_FALSE(run.job.timed_out);
  EXPECT_NE(run.job.exit_status, 0);
  EXPECT_NE(run.job.err.find(c.failure), std::string::npos) << run.job.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreeHosts, ::testing::ValuesIn(cluster_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
