// Both programs across three hosts: network and UTS namespaces on this machine, joined by a
// bridge, launched with mpirun's own remote-shell launcher (tests/cluster/cluster.sh makes them).
// The run record tells each rank's host and CPUs.
#include <gtest/gtest.h>

#include "support/job_runner.h"
#include "support/namespace_cluster.h"
#include "support/program_reports.h"
#include "support/run_records.h"

using namespace test_support;

namespace {

// Two slots on each host: ranks 0 and 1 on node1, 2 and 3 on node2, 4 and 5 on node3.
const NamespaceCluster three_hosts{"kelvary", 3, 2};

// A pointer, not a reference: under -std=c++20, g++ 12.2 zeroes every constant-initialisable
// element of a namespace-scope array of aggregates that hold a reference and a std::vector, the
// whole element (here those with no btl). With `struct C { const F& f; std::vector<int> v; };`,
// `const C cs[] = {{f, {}}};` leaves cs[0].f null; C++17, clang and local arrays are right.
struct ClusterCase {
  const char* name;
  const ProgramFacts* program;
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

class ThreeHosts : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(ThreeHosts, EndsAsOnARealCluster) {
  const std::string missing = three_hosts.missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const ClusterCase& c = GetParam();
  TempDir hosts, work, witness;
  JobOptions options;
  options.time_limit_seconds = 300;
  // Each rank writes the CPUs it may use, then becomes the program.
  std::vector<std::string> launch = c.btl;
  launch.insert(launch.end(),
                {"sh", "-c",
                 "sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status > \"" +
                     witness.path() + "/$OMPI_COMM_WORLD_RANK\"; exec \"$0\""});
  const ProgramRun run =
      run_in_directory(three_hosts.command(hosts.path(), c.binary, launch), work.path(), options);
  if (!c.failure) {
    expect_program_run(run, 6, *c.program, [](int r) { return three_hosts.host_of_rank(r); });
    // The record has each rank on its host (checked above) with the CPUs it had there.
    const nlohmann::json record = record_of(run);
    ASSERT_TRUE(record.is_object());
    for (int r = 0; r < 6; ++r)
      EXPECT_EQ(record["ranks"][r]["cpus"],
                split_lines(read_file(witness.path() + "/" + std::to_string(r))).at(0))
          << "rank " << r;
    return;
  }
  EXPECT_FALSE(run.job.timed_out);
  EXPECT_NE(run.job.exit_status, 0);
  EXPECT_NE(run.job.err.find(c.failure), std::string::npos) << run.job.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreeHosts, ::testing::ValuesIn(cluster_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
