// run-procbench.sh: the run's files land where the caller stands, not in the source tree, and
// standard output holds the run's output alone, the build's going to standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/job_runner.h"

using namespace test_support;

namespace {

const std::string script = KELVARY_SOURCE_DIR "/run-procbench.sh";

std::vector<std::string> results_in(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : files_in(directory))
    if (name.starts_with("results_")) found.push_back(name);
  return found;
}

bool has_ending(const std::vector<std::string>& names, const std::string& ending) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return name.ends_with(ending); });
}

std::string where_message(const std::string& directory) {
  return "run-procbench.sh: the result file and its run record (.txt, .json) go to " + directory +
         ", the directory this was started from";
}

TEST(LaunchScript, AGivenProgramLeavesItsFilesInTheCallersDirectory) {
  TempDir dir;
  const std::vector<std::string> source_before = results_in(KELVARY_SOURCE_DIR);
  const JobResult run = run_job(
      {script, "-n", "1"},
      {.working_directory = dir.path(),
       .env = {"PROCBENCH=" PROCBENCH_SMALL, "KELVARY_BUILD_DIR=" KELVARY_BINARY_DIR},
       .time_limit_seconds = 120});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> files = dir.files();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(has_ending(files, ".txt"));
  EXPECT_TRUE(has_ending(files, ".json"));
  EXPECT_EQ(results_in(KELVARY_SOURCE_DIR), source_before);
  EXPECT_NE(run.err.find(where_message(dir.path())), std::string::npos) << run.err;
}

// A cmake of the test's own stands in for the build: it prints as CMake does and makes a
// program that says where it ran and leaves a file there.
TEST(LaunchScript, TheBuildsOutputGoesToStandardErrorAheadOfTheRun) {
  TempDir tools, caller;
  const std::string cmake = tools.path() + "/cmake";
  std::ofstream(cmake) << "#!/bin/sh\n"
                          "echo \"cmake $*\"\n"
                          "[ \"$1\" = --build ] || exit 0\n"
                          "mkdir -p \"$2/processors-mpi\"\n"
                          "printf '#!/bin/sh\\necho \"ran in $PWD\"\\n: > results_stub.txt\\n' "
                          "> \"$2/processors-mpi/procbench\"\n"
                          "chmod 755 \"$2/processors-mpi/procbench\"\n";
  ASSERT_EQ(chmod(cmake.c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  const JobResult run = run_job(
      {script, "-n", "1"},
      {.working_directory = caller.path(),
       .env = {"PATH=" + tools.path() + ":" + (path ? path : ""),
               "KELVARY_BUILD_DIR=" + tools.path() + "/build", "MPIEXEC=" MPIEXEC_EXECUTABLE},
       .time_limit_seconds = 120});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "ran in " + caller.path() + "\n");
  EXPECT_NE(run.err.find("cmake --build " + tools.path() + "/build"), std::string::npos)
      << run.err;
  EXPECT_EQ(caller.files(), std::vector<std::string>{"results_stub.txt"});
  EXPECT_NE(run.err.find(where_message(caller.path())), std::string::npos) << run.err;
}

// The launcher answers --version itself and runs nothing: no word of files.
TEST(LaunchScript, TheLaunchersVersionIsTheLaunchersAlone) {
  TempDir dir;
  const JobResult run = run_job(
      {script, "--version"},
      {.working_directory = dir.path(),
       .env = {"PROCBENCH=" PROCBENCH_SMALL, "KELVARY_BUILD_DIR=" KELVARY_BINARY_DIR},
       .time_limit_seconds = 60});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(run.out.empty());
  EXPECT_EQ(run.err.find("run-procbench.sh:"), std::string::npos) << run.err;
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
