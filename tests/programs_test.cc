// procbench and membench end to end under the MPI launcher: every line of the
// console and of the result file, and the numbers consistent with each other.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/job_runner.h"
#include "support/program_reports.h"

using namespace test_support;

namespace {

// procbench with reduced counts, membench as shipped.
struct ProgramCase {
  const ProgramFacts* program;  // a pointer: g++ 12 miscompiles such arrays with a reference
  const char* binary;
  int ranks;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.program->name << " " << c.ranks; }

const ProgramCase program_cases[] = {
    {&procbench, PROCBENCH_SMALL, 1}, {&procbench, PROCBENCH_SMALL, 2},
    {&procbench, PROCBENCH_SMALL, 4}, {&membench, MEMBENCH, 1},
    {&membench, MEMBENCH, 2},         {&membench, MEMBENCH, 4},
};

class ProgramRunTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramRunTest, PrintsEveryLineOnBothStreams) {
  const ProgramCase& c = GetParam();
  expect_program_run(run_program(c.binary, c.ranks), c.ranks, *c.program);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramRunTest, ::testing::ValuesIn(program_cases),
                         [](const auto& info) {
                           return std::string(info.param.program->name) +
                                  std::to_string(info.param.ranks) + "Ranks";
                         });

// What clusters do to a job. Each case ends within its time limit, never hangs.
struct FaultCase {
  const char* name;
  std::vector<std::string> command;
  bool launcher_input_closed = false;
  // Console text after which rank 1 gets SIGKILL. Workers start their workloads as the job starts,
  // while rank 0 runs its single phases; 0.3 s later rank 1 is inside its first two workloads.
  const char* kill_worker_after = nullptr;
  const ProgramFacts* exact_report = nullptr;  // null: the job must fail with the message
  int ranks = 1;
  const char* message = nullptr;
  bool needs_address_limit = false;
  int time_limit_seconds = 300;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> with_launcher(std::vector<std::string> rest) {
  rest.insert(rest.begin(), {MPIEXEC_EXECUTABLE, "--oversubscribe"});
  return rest;
}

// Rank 1 writes its process id where the test can find it, then becomes the program.
std::vector<std::string> worker_with_pid_file(const char* program) {
  return {"sh", "-c", "echo $$ > worker.pid; exec \"$0\"", program};
}

// 700 MiB of address space holds MPI and the cells "Low speeds:" keeps, not the large array as
// well.
const std::vector<std::string> address_limit{"prlimit", "--as=734003200"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const int more_ranks_than_cores = static_cast<int>(std::thread::hardware_concurrency()) + 1;

const FaultCase fault_cases[] = {
    {.name = "WorkerKilledInTheMiddleOfAWorkload",
     .command = with_launcher(
         join({{"-n", "1", MEMBENCH, ":", "-n", "1"}, worker_with_pid_file(MEMBENCH)})),
     .kill_worker_after = "Thread(s): 2\n",
     .message = "exited on signal 9 (Killed)"},
    {.name = "WorkerOutOfMemory",
     .command =
         with_launcher(join({{"-n", "1", MEMBENCH, ":", "-n", "1"}, address_limit, {MEMBENCH}})),
     .message = "membench: rank 1 ran out of memory in \"High speeds:\": it needs one block of "
                "268435456 bytes",
     .needs_address_limit = true},
    {.name = "RankZeroOutOfMemory",
     .command = with_launcher(join({{"-n", "1"}, address_limit, {MEMBENCH}})),
     .message = "membench: rank 0 ran out of memory in \"High speeds:\": it needs one block of "
                "268435456 bytes",
     .needs_address_limit = true},
    {.name = "MoreRanksThanCores",
     .command = mpi_command(more_ranks_than_cores, PROCBENCH_SMALL),
     .exact_report = &procbench,
     .ranks = more_ranks_than_cores},
    {.name = "BatchRunWithoutTerminal",
     .command = mpi_command(2, MEMBENCH),
     .exact_report = &membench,
     .ranks = 2},
    // A closed standard input keeps mpirun's rank 0 at the prompt for ever; these are the cures.
    {.name = "LauncherInputClosedWithStdinNone",
     .command = mpi_command(2, PROCBENCH_SMALL, {"--stdin", "none"}),
     .launcher_input_closed = true,
     .exact_report = &procbench,
     .ranks = 2,
     .time_limit_seconds = 60},
    {.name = "LauncherInputClosedUnderTheScriptsEnvironment",
     .command = {"bash", "-c", ". \"$0\" && exec \"$@\"",
                 KELVARY_SOURCE_DIR "/scripts/launcher-env.sh", MPIEXEC_EXECUTABLE, "-n", "2",
                 "--oversubscribe", PROCBENCH_SMALL},
     .launcher_input_closed = true,
     .exact_report = &procbench,
     .ranks = 2,
     .time_limit_seconds = 60},
};

class ClusterFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ClusterFault, EndsAsAUserWouldExpect) {
  const FaultCase& c = GetParam();
#ifdef KELVARY_SANITIZE
  if (c.needs_address_limit)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
  TempDir dir;
  JobOptions options;
  options.working_directory = dir.path();
  options.time_limit_seconds = c.time_limit_seconds;
  options.standard_input_closed = c.launcher_input_closed;
  ProgramRun run;
  if (c.kill_worker_after) {
    InteractiveJob job(c.command, options, false);
    ASSERT_TRUE(job.wait_for_output(c.kill_worker_after, c.time_limit_seconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t worker = std::stoi(read_file(dir.path() + "/worker.pid"));
    ASSERT_EQ(kill(worker, SIGKILL), 0);
    run.job = job.finish();
  } else {
    run = run_in_directory(c.command, dir.path(), options);
  }
  ASSERT_FALSE(run.job.timed_out) << "no end within " << c.time_limit_seconds << " s";
  if (c.exact_report) {
    expect_program_run(run, c.ranks, *c.exact_report);
    return;
  }
  EXPECT_NE(run.job.exit_status, 0);
  EXPECT_NE(run.job.err.find(c.message), std::string::npos) << run.job.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClusterFault, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
