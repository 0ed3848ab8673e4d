// A build for one MPI started by the other MPI's launcher: every process would join a job of its
// own and run alone. The programs refuse at start-up, before any workload or result file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"

using namespace test_support;

namespace {

struct MismatchCase {
  const char* name;
  const char* binary;
  int ranks;
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name << " " << c.ranks; }

const MismatchCase mismatch_cases[] = {{"procbench", built::procbench, 2},
                                       {"membench", built::membench, 2},
                                       {"membench", built::membench, 3}};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class OtherMpisLauncher : public ::testing::TestWithParam<MismatchCase> {};

// Every one of the job's processes is a singleton, and stops with the reason.
TEST_P(OtherMpisLauncher, IsRefusedBeforeAnyWorkOrFile) {
  const MismatchCase& c = GetParam();
  if (!std::filesystem::exists(other_flavours_launcher()))
    GTEST_SKIP() << "the other MPI's launcher " << other_flavours_launcher() << " is missing";
  const std::vector<std::string> command = other_flavours_command(c.ranks, c.binary);
  TempDir dir;
  const JobResult job =
      run_job(command, {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_FALSE(job.timed_out);
  EXPECT_EQ(job.exit_status == 0, false) << job.err;
  const std::string message = std::string(c.name) + ": the launcher started a job of " +
                              std::to_string(c.ranks) + " ranks (";
  // mpirun ends the rest of the job once one process has failed, so not every one may get to say
  // it; each that speaks says this, and nothing else.
  const std::size_t said = count_of(job.err, message);
  EXPECT_GE(said, 1u) << job.err;
  EXPECT_LE(said, static_cast<std::size_t>(c.ranks)) << job.err;
  EXPECT_EQ(count_of(job.err, std::string(c.name) + ": "), said) << job.err;
  EXPECT_NE(job.err.find("but MPI gives this process a job of 1 rank: " + std::string(c.name) +
                         " is built for "),
            std::string::npos)
      << job.err;
  EXPECT_NE(job.err.find("was most likely started by another MPI's launcher; start it with "),
            std::string::npos);
  EXPECT_EQ(job.out, "");
  EXPECT_EQ(count_of(job.err, " s] "), 0u) << "a workload started:\n" << job.err;
  EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, OtherMpisLauncher, ::testing::ValuesIn(mismatch_cases),
                         [](const auto& info) {
                           return std::string(info.param.name) + std::to_string(info.param.ranks) +
                                  "Ranks";
                         });

// The launcher's count is what is checked; a job size that only the batch allocation gives
// (SLURM_NTASKS, which a batch script's own commands inherit) is not, nor a count without the
// rank and process manager its launcher sets beside it: a variable left from another job.
struct AnnouncedCase {
  const char* name;
  std::vector<std::string> variables;  // set for a singleton started without a launcher
  bool refused;
  const char* stale;  // the variable said to be left from another job, or null
};

void PrintTo(const AnnouncedCase& c, std::ostream* os) { *os << c.name; }

const AnnouncedCase announced_cases[] = {
    {"BatchAllocationAlone", {"SLURM_NTASKS=4"}, false, nullptr},
    {"SrunStepOfFourTasks", {"SLURM_STEP_NUM_TASKS=4", "SLURM_PROCID=0", "SLURM_STEP_ID=0"}, true,
     nullptr},
    {"SrunStepOfOneTask", {"SLURM_STEP_NUM_TASKS=1", "SLURM_PROCID=0", "SLURM_STEP_ID=0"}, false,
     nullptr},
    {"UnreadableCount", {"SLURM_STEP_NUM_TASKS=four"}, false, nullptr},
    {"OpenMpiLaunchOfFour",
     {"OMPI_COMM_WORLD_SIZE=4", "OMPI_COMM_WORLD_RANK=0", "OMPI_MCA_ess_base_vpid=0"}, true,
     nullptr},
    {"HydraLaunchOfFour", {"PMI_SIZE=4", "PMI_RANK=0", "PMI_FD=9"}, true, nullptr},
    {"StaleOpenMpiSize", {"OMPI_COMM_WORLD_SIZE=4"}, false, "OMPI_COMM_WORLD_SIZE=4"},
    {"StaleOpenMpiSizeAndRank", {"OMPI_COMM_WORLD_SIZE=4", "OMPI_COMM_WORLD_RANK=0"}, false,
     "OMPI_COMM_WORLD_SIZE=4"},
    {"StalePmiSizeAndRank", {"PMI_SIZE=4", "PMI_RANK=0"}, false, "PMI_SIZE=4"},
    {"StaleSrunStepSize", {"SLURM_STEP_NUM_TASKS=4"}, false, "SLURM_STEP_NUM_TASKS=4"},
    // A stale count does not hide a launch of the other flavour.
    {"StaleOpenMpiSizeUnderHydra",
     {"OMPI_COMM_WORLD_SIZE=8", "PMI_SIZE=4", "PMI_RANK=0", "PMI_FD=9"}, true,
     "OMPI_COMM_WORLD_SIZE=8"},
};

class AnnouncedJobSize : public ::testing::TestWithParam<AnnouncedCase> {};

TEST_P(AnnouncedJobSize, RefusesOnlyALauncherCountAboveMpis) {
  const AnnouncedCase& c = GetParam();
  // MPICH's own MPI_Init takes PMI_FD as its process manager: a hydra launch cannot be faked.
  if (mpi_flavour() == MpiFlavour::mpich &&
      std::any_of(c.variables.begin(), c.variables.end(),
                  [](const std::string& v) { return v.starts_with("PMI_FD="); }))
    GTEST_SKIP() << "MPICH's MPI_Init connects to PMI_FD itself";
  TempDir dir;
  const JobResult job =
      run_job({built::fixture_program},
              {.working_directory = dir.path(), .env = c.variables, .time_limit_seconds = 120});
  ASSERT_FALSE(job.timed_out);
  const bool refused = job.err.find("the launcher started a job of") != std::string::npos;
  EXPECT_EQ(refused, c.refused) << job.err;
  EXPECT_EQ(job.err.find("another MPI's launcher") != std::string::npos, c.refused) << job.err;
  EXPECT_EQ(job.exit_status, c.refused ? 1 : 0) << job.err;
  EXPECT_EQ(dir.files().empty(), c.refused);
  const std::size_t stale = job.err.find(" is left from another job and is ignored");
  EXPECT_EQ(stale != std::string::npos, c.stale != nullptr) << job.err;
  if (c.stale) {
    EXPECT_NE(job.err.find(std::string("fixture: ") + c.stale +
                           " is set, but no launcher started this process"),
              std::string::npos)
        << job.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Variables, AnnouncedJobSize, ::testing::ValuesIn(announced_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
