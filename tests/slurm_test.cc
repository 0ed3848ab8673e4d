// Both programs under a real Slurm (tests/slurm/slurm-cluster.sh): slurmctld on "head", a slurmd
// on each of node1..3, every host in namespaces of its own. srun with the PMI the build tree's MPI
// speaks (Open MPI PMIx, MPICH PMI-2), the flavour's example batch scripts with sbatch, and what
// Slurm makes of a killed task and of scancel.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/namespace_cluster.h"
#include "support/program_reports.h"
#include "support/run_records.h"

using namespace test_support;

namespace {

const std::string cluster_dir = built::slurm_cluster_dir;
const HostOfRank host_of_rank = [](int r) { return "node" + std::to_string(r / 2 + 1); };

class Slurm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a Slurm cluster in network namespaces needs root";
    if (!std::filesystem::exists("/run/netns/kelslurm-head") ||
        !std::filesystem::exists(cluster_dir + "/slurm.conf"))
      GTEST_SKIP() << "the Slurm cluster is not up (tests/slurm/slurm-cluster.sh up)";
  }

  // A command on the head host, as a user on a login node would type it.
  static std::vector<std::string> on_head(std::vector<std::string> command) {
    command.insert(command.begin(), "MEMBENCH=" + std::string(built::membench));
    return on_slurm_head("kelslurm-head", cluster_dir, command);
  }

  // JobState of a job, as scontrol shows it.
  static std::string job_state(const std::string& job) {
    const JobResult r = run_job(on_head({"scontrol", "show", "job", job, "-o"}));
    std::smatch m;
    return std::regex_search(r.out, m, std::regex("JobState=([A-Z_]+)")) ? m[1].str() : r.err;
  }

  // The state a job ends in, once its processes are gone: COMPLETING, while they end, can last
  // seconds when the nodes share a couple of busy CPUs.
  static std::string end_state(const std::string& job) {
    std::string state;
    for (int i = 0; i < 150 && (state = job_state(job)) == "COMPLETING"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return state;
  }

  static std::string last_job() {
    const JobResult r = run_job(on_head({"squeue", "-h", "-t", "all", "-o", "%i", "--sort=-i"}));
    return split_lines(r.out).empty() ? "" : split_lines(r.out).front();
  }

  TempDir work, logs;
};

// Slurm's plugin for the flavour: Debian's MPICH 4.0.2 has no PMIx client, and under
// --mpi=pmix each of its tasks starts as a job of one rank.
const std::string srun_mpi = mpi_flavour() == MpiFlavour::openmpi ? "--mpi=pmix" : "--mpi=pmi2";
const std::vector<std::string> srun = {
    "srun", srun_mpi, "--input=none", "--kill-on-bad-exit=1", "-N", "3", "--ntasks-per-node=2"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The record's Slurm job: the job's id, rank 0's step (null in a batch script's own step, which
// Slurm gives no SLURM_STEP_ID), the job's hosts.
void expect_slurm_job(const ProgramRun& run, const std::string& job_id,
                      const nlohmann::json& step_id) {
  const nlohmann::json record = record_of(run);
  ASSERT_TRUE(record.is_object());
  const nlohmann::json& slurm = record["job"]["slurm"];
  ASSERT_TRUE(slurm.is_object()) << record["job"];
  EXPECT_EQ(slurm["job_id"], job_id);
  EXPECT_EQ(slurm["step_id"], step_id);
  EXPECT_EQ(slurm["node_list"], "node[1-3]");
}

TEST_F(Slurm, SrunStartsMembenchOnThreeHosts) {
  JobOptions options;
  options.time_limit_seconds = 120;
  const ProgramRun run =
      run_in_directory(on_head(with(srun, {built::membench})), work.path(), options);
  expect_program_run(run, 6, membench, host_of_rank);
  expect_slurm_job(run, last_job(), "0");
  const nlohmann::json record = record_of(run);
  EXPECT_EQ(record["job"]["slurm"]["tasks_per_node"], "2(x3)");
  EXPECT_EQ(record["job"]["launcher"]["SLURM_NTASKS"], "6");
  EXPECT_EQ(record["job"]["launcher"]["SLURM_PROCID"], "0");
}

TEST_F(Slurm, SrunStartsTheReducedCountProcbenchOnThreeHosts) {
  JobOptions options;
  options.time_limit_seconds = 120;
  const ProgramRun run =
      run_in_directory(on_head(with(srun, {built::procbench_small})), work.path(), options);
  expect_program_run(run, 6, procbench, host_of_rank);
  expect_slurm_job(run, last_job(), "0");
}

// srun with the PMI interface the library lacks. Open MPI says so in MPI_Init; each MPICH task
// would be a job of one rank that saves a file of its own and reports success, so each stops at
// start-up instead. No file is made either way.
TEST_F(Slurm, SrunWithAPmiTheLibraryLacksMakesNoFileAndFails) {
  const bool mpich = mpi_flavour() == MpiFlavour::mpich;
  std::vector<std::string> other_pmi = srun;
  other_pmi[1] = mpich ? "--mpi=pmix" : "--mpi=pmi2";
  const std::string said =
      mpich ? "membench: the launcher started a job of 6 ranks (SLURM_STEP_NUM_TASKS=6), but MPI "
              "gives this process a job of 1 rank"
            : "OMPI was not built with SLURM's PMI support";
  JobOptions options;
  options.time_limit_seconds = 120;
  const ProgramRun run =
      run_in_directory(on_head(with(other_pmi, {built::membench})), work.path(), options);
  EXPECT_NE(run.job.exit_status, 0);
  EXPECT_NE(run.job.err.find(said), std::string::npos) << run.job.err;
  EXPECT_TRUE(work.files().empty());
}

// The example batch scripts, as shipped: the file lands in the job's working directory.
class SlurmBatch : public Slurm, public ::testing::WithParamInterface<const char*> {};

TEST_P(SlurmBatch, ExampleScriptCompletesWithTheExactReport) {
  JobOptions options;
  options.time_limit_seconds = 180;
  const std::string output = logs.path() + "/job.out";
  ProgramRun run =
      run_in_directory(on_head({"sbatch", "--wait", "--parsable", "--output=" + output,
                                "--error=" + logs.path() + "/job.err",
                                KELVARY_SOURCE_DIR "/examples/" + std::string(GetParam())}),
                       work.path(), options);
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  const std::string job = split_lines(run.job.out).at(0);
  EXPECT_EQ(end_state(job), "COMPLETED");
  run.job.out = read_file(output);
  run.job.err = read_file(logs.path() + "/job.err");
  expect_program_run(run, 6, membench, host_of_rank);
  // mpirun starts rank 0 itself, inside the batch script's step; hydra starts every rank under
  // its proxies, which srun starts in step 0.
  const bool mpirun = std::string(GetParam()).find("mpirun") != std::string::npos;
  expect_slurm_job(run, job, mpirun ? nlohmann::json() : nlohmann::json("0"));
}

// Each flavour's pair: srun, and the flavour's own launcher inside the allocation.
const char* const openmpi_scripts[] = {"membench-srun.sbatch", "membench-mpirun.sbatch"};
const char* const mpich_scripts[] = {"membench-srun-mpich.sbatch", "membench-mpiexec-mpich.sbatch"};

INSTANTIATE_TEST_SUITE_P(Scripts, SlurmBatch,
                         ::testing::ValuesIn(mpi_flavour() == MpiFlavour::openmpi ? openmpi_scripts
                                                                                  : mpich_scripts),
                         [](const auto& info) {
                           const std::string script = info.param;
                           if (script.find("mpirun") != std::string::npos)
                             return std::string("MpirunInsideTheAllocation");
                           if (script.find("mpiexec") != std::string::npos)
                             return std::string("MpiexecInsideTheAllocation");
                           return std::string("Srun");
                         });

// run-procbench.sh's sweep inside an allocation, with srun as the launcher: each run in a
// directory of its own, its tasks without standard input, and the set summarised at the end.
TEST_F(Slurm, SweepInsideAnAllocationKeepsEachRunApart) {
  JobOptions options;
  options.time_limit_seconds = 240;
  const std::string runs = work.path() + "/runs";
  const std::string script = logs.path() + "/sweep.sbatch";
  {
    std::ofstream out(script);
    // The reduced-count membench: the sweep is the case, not the program's counts.
    out << "#!/bin/bash\nMPIEXEC=srun PROCBENCH=" << built::membench_small
        << " KELVARY_BUILD_DIR=" << built::tree
        << " exec " KELVARY_SOURCE_DIR "/run-procbench.sh --runs 2 --into " << runs << " "
        << srun_mpi << " --kill-on-bad-exit=1\n";
  }
  const std::string output = logs.path() + "/job.out";
  const JobResult submitted =
      run_in_directory(on_head({"sbatch", "--wait", "--parsable", "-N", "3",
                                "--ntasks-per-node=2", "--output=" + output,
                                "--error=" + logs.path() + "/job.err", script}),
                       work.path(), options)
          .job;
  const std::string said = read_file(output), complained = read_file(logs.path() + "/job.err");
  ASSERT_EQ(submitted.exit_status, 0) << submitted.err << complained;
  const std::string job = split_lines(submitted.out).at(0);
  EXPECT_EQ(end_state(job), "COMPLETED");
  EXPECT_NE(said.find("run 1 of 2: "), std::string::npos) << said << complained;
  EXPECT_NE(said.find("run 2 of 2: "), std::string::npos) << said;
  EXPECT_NE(said.find("2 runs of membench"), std::string::npos) << said;
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(runs))
    made.push_back(entry.path().filename().string());
  ASSERT_EQ(made.size(), 2u);
  std::set<std::string> steps;
  // Each run's directory as the run left it, its console copy and errors kept beside it.
  for (const std::string& name : made) {
    ProgramRun run;
    run.directory = runs + "/" + name;
    for (const auto& entry : std::filesystem::directory_iterator(run.directory)) {
      const std::string file = entry.path().filename().string();
      if (file == "console.txt" || file == "errors.txt") continue;
      (file.ends_with(".txt") ? run.files : file.ends_with(".json") ? run.records : run.others)
          .push_back(file);
    }
    ASSERT_EQ(run.files.size(), 1u) << run.directory;
    ASSERT_EQ(run.records.size(), 1u) << run.directory;
    run.file_text = read_file(run.directory + "/" + run.files[0]);
    run.record_text = read_file(run.directory + "/" + run.records[0]);
    run.job.out = read_file(run.directory + "/console.txt");
    run.job.err = read_file(run.directory + "/errors.txt");
    run.job.exit_status = 0;  // the sweep stops at a run that fails
    // The run saved its files in the directory it ran in; the sweep named it after the run.
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(run.job.out, saved, std::regex("find it at: (.*)//results_")))
        << run.job.out;
    run.directory = saved[1].str();
    expect_program_run(run, 6, membench, host_of_rank);
    const nlohmann::json step = record_of(run)["job"]["slurm"]["step_id"];
    steps.insert(step.is_string() ? step.get<std::string>() : step.dump());
    expect_slurm_job(run, job, step);
  }
  // One step of the allocation a run.
  EXPECT_EQ(steps, (std::set<std::string>{"0", "1"}));
}

bool program_left(const std::string& program) {
  return run_job({"pgrep", "-f", program}).exit_status == 0;
}

// A worker task killed: the step fails, srun ends the others at once, nothing is left.
TEST_F(Slurm, KilledWorkerTaskFailsTheStepAndLeavesNothing) {
  JobOptions options;
  options.working_directory = work.path();
  options.time_limit_seconds = 120;
  InteractiveJob job(
      on_head(
          with(srun, {"sh", "-c", "[ \"$SLURM_PROCID\" = 1 ] && echo $$ > worker.pid; exec \"$0\"",
                      built::procbench})),
      options, false);
  const std::string pid_file = work.path() + "/worker.pid";
  for (int i = 0; i < 300 && !std::filesystem::exists(pid_file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(job.wait_for_output("Thread(s): 6\n", 60));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(std::stoi(read_file(pid_file)), SIGKILL), 0);
  const JobResult result = job.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_NE(result.exit_status, 0);
  EXPECT_EQ(end_state(last_job()), "FAILED") << result.err;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(program_left(built::procbench));
}

// scancel of a running batch job: CANCELLED, every rank gone.
TEST_F(Slurm, ScancelCancelsARunningJob) {
  JobOptions options;
  options.time_limit_seconds = 60;
  const std::string script = logs.path() + "/procbench.sbatch";
  {
    std::ofstream out(script);
    out << "#!/bin/bash\nsrun " << srun_mpi << " --input=none --kill-on-bad-exit=1 "
        << built::procbench << "\n";
  }
  const JobResult submitted =
      run_in_directory(on_head({"sbatch", "--parsable", "-N", "3", "--ntasks-per-node=2",
                                "--output=" + logs.path() + "/job.out", script}),
                       work.path(), options)
          .job;
  ASSERT_EQ(submitted.exit_status, 0) << submitted.err;
  const std::string job = split_lines(submitted.out).at(0);
  for (int i = 0; i < 100 && job_state(job) != "RUNNING"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(job_state(job), "RUNNING");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(run_job(on_head({"scancel", job})).exit_status, 0);
  std::string state;
  for (int i = 0; i < 100 && (state = job_state(job)) != "CANCELLED"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(state, "CANCELLED");
  for (int i = 0; i < 50 && program_left(built::procbench); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(program_left(built::procbench));
}

}  // namespace
