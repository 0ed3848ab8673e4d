// Both programs across three hosts: network and UTS namespaces on this machine, joined by a
// bridge, launched with the launcher's own remote-shell launcher: mpirun's or hydra's
// (tests/cluster/cluster.sh makes them). The run record tells each rank's host and CPUs. Under
// MPICH the messages between these hosts go through UCX's shared memory, not the bridge.
#include <gtest/gtest.h>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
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
  std::vector<std::string> btl;   // transports to allow; empty: the MPI library's choice
  const char* failure = nullptr;  // null: the exact report, each worker with its own host
  bool openmpi_only = false;      // a case of Open MPI's transports
};

void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

const ClusterCase cluster_cases[] = {
    {"MembenchReportsEveryWorkerWithItsOwnHost", &membench, built::membench, {}},
    {"ProcbenchReportsEveryWorkerWithItsOwnHost", &procbench, built::procbench_small, {}},
    // Open MPI's only. Its shared memory reaches no other host: with it as the only transport,
    // rank 0 cannot reach the workers on node2 and node3. MPICH's UCX shared memory
    // (UCX_TLS=self,sm) reaches every host here, as they share one kernel and IPC namespace,
    // and over TCP alone (self,tcp) MPICH hangs in MPI_Finalize.
    {"SharedMemoryAloneCannotCrossHosts",
     &membench,
     built::membench,
     {"--mca", "btl", "self,vader"},
     "unable to reach each other",
     true},
    {"TcpAloneCarriesTheWholeRun",
     &membench,
     built::membench,
     {"--mca", "btl", "self,tcp"},
     nullptr,
     true},
};

// The cases this build tree's flavour runs.
std::vector<ClusterCase> flavour_cases() {
  std::vector<ClusterCase> cases;
  for (const ClusterCase& c : cluster_cases)
    if (!c.openmpi_only || mpi_flavour() == MpiFlavour::openmpi) cases.push_back(c);
  return cases;
}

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
                     witness.path() + "/$" + rank_variable() + "\"; exec \"$0\""});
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

INSTANTIATE_TEST_SUITE_P(Cases, ThreeHosts, ::testing::ValuesIn(flavour_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
