// Both reduced-count programs under a real Slurm of 64 nodes (tests/slurm/slurm-cluster.sh up DIR
// slurm64): slurmctld on "head", a slurmd on each of node1..64, every host in namespaces of its
// own. srun starts 256 tasks, four a node, with the PMI the build tree's MPI speaks; every
// worker's lines are exact and name the node Slurm's block distribution put it on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/namespace_cluster.h"
#include "support/program_reports.h"
#include "support/reduced_count_programs.h"

using namespace test_support;

namespace {

const std::string cluster_dir = built::slurm_scale_cluster_dir;
constexpr int nodes = 64, tasks_per_node = 4;

class SlurmSixtyFourNodes : public ::testing::TestWithParam<ReducedCountProgram> {};

TEST_P(SlurmSixtyFourNodes, SrunOfTwoHundredFiftySixTasksReportsEveryWorkerWithItsNode) {
  if (geteuid() != 0) GTEST_SKIP() << "a Slurm cluster in network namespaces needs root";
  if (!std::filesystem::exists("/run/netns/kelslurmx-head") ||
      !std::filesystem::exists(cluster_dir + "/slurm.conf"))
    GTEST_SKIP() << "the Slurm cluster is not up (tests/slurm/slurm-cluster.sh up DIR slurm64)";
  const ReducedCountProgram& c = GetParam();
  // Debian's MPICH 4.0.2 has no PMIx client: PMI-2 there.
  const std::string srun_mpi = mpi_flavour() == MpiFlavour::openmpi ? "--mpi=pmix" : "--mpi=pmi2";
  const std::vector<std::string> command = on_slurm_head(
      "kelslurmx-head", cluster_dir,
      {"srun", srun_mpi, "--input=none", "--kill-on-bad-exit=1", "-N", std::to_string(nodes),
       "--ntasks-per-node=" + std::to_string(tasks_per_node), c.binary});
  TempDir work;
  JobOptions options;
  options.time_limit_seconds = 600;
  const ProgramRun run = run_in_directory(command, work.path(), options);
  expect_program_run(run, nodes * tasks_per_node, *c.program,
                     [](int r) { return "node" + std::to_string(r / tasks_per_node + 1); });
}

INSTANTIATE_TEST_SUITE_P(Cases, SlurmSixtyFourNodes, ::testing::ValuesIn(reduced_count_programs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
