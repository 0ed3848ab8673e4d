// run-procbench.sh: the run's files land where the caller stands, not in the source tree, and
// standard output holds the run's output alone, the build's going to standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/built_paths.h"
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
  const JobResult run =
      run_job({script, "-n", "1"}, {.working_directory = dir.path(),
                                    .env = {"PROCBENCH=" + std::string(built::procbench_small),
                                            "KELVARY_BUILD_DIR=" + std::string(built::tree)},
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
  const JobResult run =
      run_job({script, "-n", "1"}, {.working_directory = caller.path(),
                                    .env = {"PATH=" + tools.path() + ":" + (path ? path : ""),
                                            "KELVARY_BUILD_DIR=" + tools.path() + "/build",
                                            "MPIEXEC=" + std::string(built::launcher)},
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
  const JobResult run =
      run_job({script, "--version"}, {.working_directory = dir.path(),
                                      .env = {"PROCBENCH=" + std::string(built::procbench_small),
                                              "KELVARY_BUILD_DIR=" + std::string(built::tree)},
                                      .time_limit_seconds = 60});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(run.out.empty());
  EXPECT_EQ(run.err.find("run-procbench.sh:"), std::string::npos) << run.err;
  EXPECT_TRUE(dir.files().empty());
}

// The sweep: runs of the reduced-count procbench, each in a directory of its own named as
// benchreport csv names the run, in a results path that holds a space and a newline.
std::vector<std::string> run_directories(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : files_in(directory))
    if (!name.starts_with(".")) found.push_back(directory + "/" + name);
  std::sort(found.begin(), found.end());
  return found;
}

JobResult sweep(const std::string& into, int runs, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {"PROCBENCH=" + std::string(built::procbench_small),
                                  "KELVARY_BUILD_DIR=" + std::string(built::tree)};
  all.insert(all.end(), env.begin(), env.end());
  return run_job({script, "--runs", std::to_string(runs), "--into", into, "-n", "2"},
                 {.working_directory = "", .env = all, .time_limit_seconds = 300});
}

TEST(Sweep, SixRunsEachInItsOwnDirectoryReadAsSixRunsEvenUnderASpaceAndANewline) {
  TempDir dir;
  const std::string before = dir.path() + "/before with space\nand newline";
  const std::string after = dir.path() + "/after";
  for (const std::string& into : {before, after}) {
    const JobResult run = sweep(into, 6);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    for (int i = 1; i <= 6; ++i)
      EXPECT_NE(run.out.find("run " + std::to_string(i) + " of 6: procbench_"), std::string::npos)
          << run.out;
    // benchreport summary of the six, at the end.
    EXPECT_NE(run.out.find("runs"), std::string::npos) << run.out;
    const std::vector<std::string> runs = run_directories(into);
    ASSERT_EQ(runs.size(), 6u) << run.out;
    for (const std::string& path : runs) {
      const std::string name = path.substr(into.size() + 1);
      EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789._-"),
                std::string::npos)
          << name;
      const std::vector<std::string> files = files_in(path);
      EXPECT_EQ(files.size(), 4u) << name;  // result file, record, console copy, errors
      EXPECT_TRUE(has_ending(files, ".txt") && has_ending(files, ".json")) << name;
      EXPECT_NE(std::find(files.begin(), files.end(), "console.txt"), files.end()) << name;
    }
    EXPECT_TRUE(files_in(into).size() == 6u) << "a run's staging directory was left";
  }
  // Every copy of a run counts once: six runs a side, though each run has three copies.
  std::vector<std::string> compare = {built::benchreport, "compare"};
  for (const std::string& path : run_directories(before)) compare.push_back(path);
  compare.push_back("--");
  for (const std::string& path : run_directories(after)) compare.push_back(path);
  const JobResult compared = run_job(compare);
  EXPECT_TRUE(compared.exit_status == 0 || compared.exit_status == 1) << compared.err;
  EXPECT_NE(compared.out.find("6 runs"), std::string::npos) << compared.out;
  std::vector<std::string> hosts = {built::benchreport, "hosts"};
  for (const std::string& path : run_directories(before)) hosts.push_back(path);
  const JobResult checked = run_job(hosts);
  EXPECT_NE(checked.out.find("in 6 runs"), std::string::npos) << checked.out << checked.err;
}

// A launcher of the test's own that runs the real one until the given run, then fails or runs a
// stand-in program, and notes every run's standard input.
TEST(Sweep, StopsAtTheFirstRunThatFailsOrLeavesNoFileAndSaysWhich) {
  struct Case {
    const char* what;
    const char* second_run;  // shell lines for run 2
    const char* message;
  };
  const Case cases[] = {
      {"exit status", "exit 3", "run 2 of 3: the launcher's exit status is 3"},
      {"no result file", "exit 0", "run 2 of 3: 0 result files, not one"},
      {"no record", ": > 'results_processors_lite_x @ y.txt'; exit 0",
       "run 2 of 3: no run record beside its result file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tools, dir;
    const std::string launcher = tools.path() + "/mpiexec";
    // The script asks the launcher for its version first: that is no run.
    std::ofstream(launcher) << "#!/bin/sh\n"
                            << "[ \"$1\" != --version ] || exec " << built::launcher << " \"$@\"\n"
                            << "readlink /proc/self/fd/0 >> '" << tools.path() << "/inputs'\n"
                            << "n=$(cat '" << tools.path() << "/count' 2>/dev/null || echo 0)\n"
                            << "echo $((n + 1)) > '" << tools.path() << "/count'\n"
                            << "[ \"$n\" -eq 0 ] || { " << c.second_run << "; }\n"
                            << "exec " << built::launcher << " \"$@\"\n";
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    const std::string into = dir.path() + "/runs";
    const JobResult run = sweep(into, 3, {"MPIEXEC=" + launcher});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("run 1 of 3: procbench_"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(tools.path() + "/count"), "2\n") << "it went on after the failed run";
    EXPECT_EQ(read_file(tools.path() + "/inputs"), "/dev/null\n/dev/null\n");
    EXPECT_EQ(run_directories(into).size(), 1u);
  }
}

}  // namespace
