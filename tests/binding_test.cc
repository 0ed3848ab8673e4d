// Where the ranks may run: the guide's commands for restricting a job to some cores, checked by
// the CPUs the kernel lets each rank use, and run-procbench.sh handing such options to the build's
// own launcher without a placement of its own that would conflict; and what run-procbench.sh
// installs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/run_records.h"

using namespace test_support;

namespace {

using CpuSet = std::set<int>;

// With one hardware thread a core, a core the launcher names by number is that one kernel CPU.
bool one_thread_per_core() {
  std::ifstream siblings("/sys/devices/system/cpu/cpu0/topology/thread_siblings_list");
  std::string list;
  return !std::getline(siblings, list) || cpus_of_list(list).size() == 1;
}

enum class Launcher { mpiexec, run_procbench };

// The CPUs of a case are the test's own, whichever the cpuset gives it: "@i" in an argument or
// variable is the launcher's number for the i-th CPU this test may use, "@i-@j" those of the i-th
// to the j-th (a range where the numbers are consecutive), and allowed names them by i.
struct PlacementCase {
  const char* name;
  Launcher launcher;
  int ranks;
  std::vector<std::string> options;  // the launcher's arguments before the program, after -n
  std::vector<std::string> env;
  int cpus_needed;
  std::vector<std::set<int>> allowed;  // each rank's CPUs by their place among the test's
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

const std::vector<PlacementCase> openmpi_placement_cases = {
    // The running guide's command: one rank on each listed core, each listed core once.
    {"CpuListOrderedTwoCores",
     Launcher::mpiexec,
     2,
     {"--cpu-list", "@0,@1", "--bind-to", "cpu-list:ordered"},
     {},
     2,
     {{0}, {1}}},
    {"CpuListOrderedFourCores",
     Launcher::mpiexec,
     4,
     {"--cpu-list", "@0,@1,@2,@3", "--bind-to", "cpu-list:ordered"},
     {},
     4,
     {{0}, {1}, {2}, {3}}},
    {"CpuSetOrderedAwayFromCoreZero",
     Launcher::mpiexec,
     4,
     {"--cpu-set", "@4-@7", "--bind-to", "cpu-list:ordered"},
     {},
     8,
     {{4}, {5}, {6}, {7}}},
    // Binding to cores inside a set binds no rank to one core: each may use the whole set.
    {"CpuSetWithBindToCoreSharesTheSet",
     Launcher::mpiexec,
     2,
     {"--cpu-set", "@0-@1", "--bind-to", "core"},
     {},
     2,
     {{0, 1}, {0, 1}}},
    // No placement of the user's: the script's --map-by core, which binds each rank to a core
    // (Open MPI alone binds more than 2 ranks to a whole socket).
    {"ScriptMapsByCoreByDefault", Launcher::run_procbench, 4, {}, {}, 4, {{0}, {1}, {2}, {3}}},
    {"ScriptPassesACpuList",
     Launcher::run_procbench,
     4,
     {"--cpu-list", "@0,@1,@2,@3", "--bind-to", "cpu-list:ordered"},
     {},
     4,
     {{0}, {1}, {2}, {3}}},
    // With --map-by core beside a cpu set, mpirun stops: "Conflicting directives for mapping".
    {"ScriptPassesACpuSetWithBindToCore",
     Launcher::run_procbench,
     2,
     {"--cpu-set", "@0-@1", "--bind-to", "core"},
     {},
     2,
     {{0, 1}, {0, 1}}},
    {"ScriptHonoursACpuSetInTheEnvironment",
     Launcher::run_procbench,
     2,
     {},
     {"OMPI_MCA_hwloc_base_cpu_set=@0-@1"},
     2,
     {{0, 1}, {0, 1}}},
    // Open MPI's own: hydra takes no parameters on its command line.
    {"ScriptHonoursACpuSetParameter",
     Launcher::run_procbench,
     2,
     {"--mca", "hwloc_base_cpu_set", "@0-@1"},
     {},
     2,
     {{0, 1}, {0, 1}}},
};

// hydra's equivalents: a list of the users' CPUs binds rank r to the r-th entry, CPUs joined by
// "+" in one entry.
const std::vector<PlacementCase> mpich_placement_cases = {
    {"UserBindingTwoCores", Launcher::mpiexec, 2, {"-bind-to", "user:@0,@1"}, {}, 2, {{0}, {1}}},
    {"UserBindingFourCores",
     Launcher::mpiexec,
     4,
     {"-bind-to", "user:@0,@1,@2,@3"},
     {},
     4,
     {{0}, {1}, {2}, {3}}},
    {"UserBindingAwayFromCoreZero",
     Launcher::mpiexec,
     4,
     {"-bind-to", "user:@4,@5,@6,@7"},
     {},
     8,
     {{4}, {5}, {6}, {7}}},
    {"UserBindingOfASetSharesTheSet",
     Launcher::mpiexec,
     2,
     {"-bind-to", "user:@0+@1,@0+@1"},
     {},
     2,
     {{0, 1}, {0, 1}}},
    // No placement of the user's: the script's -bind-to core (hydra alone binds nothing).
    {"ScriptBindsToCoresByDefault", Launcher::run_procbench, 4, {}, {}, 4, {{0}, {1}, {2}, {3}}},
    {"ScriptPassesAUserBinding",
     Launcher::run_procbench,
     4,
     {"-bind-to", "user:@0,@1,@2,@3"},
     {},
     4,
     {{0}, {1}, {2}, {3}}},
    // The script's -bind-to core beside it would bind each rank to one core.
    {"ScriptPassesAUserBindingOfASet",
     Launcher::run_procbench,
     2,
     {"-bind-to", "user:@0+@1,@0+@1"},
     {},
     2,
     {{0, 1}, {0, 1}}},
    // hydra's arguments override its variables: the script adds none then.
    {"ScriptHonoursABindingInTheEnvironment",
     Launcher::run_procbench,
     2,
     {},
     {"HYDRA_BINDING=user:@0+@1,@0+@1"},
     2,
     {{0, 1}, {0, 1}}},
};

// The text with the launcher's numbers for the test's own CPUs in place of "@i" and "@i-@j".
std::string with_cpus(const std::string& text, const std::vector<int>& usable) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '@') {
      out += text[at++];
      continue;
    }
    std::size_t length = 0;
    const int first = std::stoi(text.substr(at + 1), &length);
    at += 1 + length;
    int last = first;
    if (text.compare(at, 2, "-@") == 0) {
      last = std::stoi(text.substr(at + 2), &length);
      at += 2 + length;
    }
    std::vector<int> numbers;
    for (int i = first; i <= last; ++i) numbers.push_back(launcher_cpu_number(usable.at(i)));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (i > 0) out += ',';
      std::size_t end = i;
      while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
      out += std::to_string(numbers[i]);
      if (end > i) out += '-' + std::to_string(numbers[end]);
      i = end;
    }
  }
  return out;
}

std::vector<std::string> with_cpus(std::vector<std::string> texts, const std::vector<int>& usable) {
  for (std::string& text : texts) text = with_cpus(text, usable);
  return texts;
}

const std::vector<PlacementCase>& placement_cases() {
  return mpi_flavour() == MpiFlavour::openmpi ? openmpi_placement_cases : mpich_placement_cases;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {
 protected:
  // A rank that prints the CPUs the kernel lets it run on.
  void SetUp() override {
    std::ofstream(program) << "#!/bin/sh\n"
                              "sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status\n";
    chmod(program.c_str(), 0755);
  }

  TempDir dir;
  const std::string program = dir.path() + "/allowed-cpus";
};

TEST_P(Placement, EachRankRunsOnItsCores) {
  const PlacementCase& c = GetParam();
  const std::vector<int> usable = usable_cpus();
  if (static_cast<int>(usable.size()) < c.cpus_needed)
    GTEST_SKIP() << "needs " << c.cpus_needed << " CPUs, this test may use " << usable.size();
  if (!one_thread_per_core())
    GTEST_SKIP() << "cores with several hardware threads: a core is not one kernel CPU there";
  // Without a placement the launcher takes its cpuset's first cores, whatever a taskset leaves.
  const std::vector<int> cpuset = cpuset_cpus();
  if (c.options.empty() && c.env.empty() &&
      (static_cast<int>(cpuset.size()) < c.cpus_needed ||
       !std::equal(usable.begin(), usable.begin() + c.cpus_needed, cpuset.begin())))
    GTEST_SKIP() << "the launcher places on its cpuset's first cores, not all of them this test's";
  JobOptions options{
      .working_directory = dir.path(), .env = with_cpus(c.env, usable), .time_limit_seconds = 60};
  const std::vector<std::string> placement = with_cpus(c.options, usable);
  std::vector<std::string> command;
  if (c.launcher == Launcher::mpiexec) {
    command = mpi_command(c.ranks, program, placement);
  } else {
    // The script takes this build tree's launcher from the tree's CMakeCache.txt.
    command = {KELVARY_SOURCE_DIR "/run-procbench.sh", "-n", std::to_string(c.ranks)};
    command.insert(command.end(), placement.begin(), placement.end());
    options.env.insert(options.env.end(),
                       {"PROCBENCH=" + program, "KELVARY_BUILD_DIR=" + std::string(built::tree)});
  }
  const JobResult job = run_job(command, options);
  ASSERT_EQ(job.exit_status, 0) << job.err;
  EXPECT_EQ(job.err.find("Conflicting directives"), std::string::npos) << job.err;
  std::vector<CpuSet> allowed;
  for (const std::string& line : split_lines(job.out)) allowed.push_back(cpus_of_list(line));
  std::vector<CpuSet> expected;
  for (const std::set<int>& places : c.allowed) {
    CpuSet cpus;
    for (const int i : places) cpus.insert(usable[i]);
    expected.push_back(cpus);
  }
  std::sort(allowed.begin(), allowed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(allowed, expected) << job.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(placement_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> package_set(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{KELVARY_SOURCE_DIR "/scripts/install-dependencies.sh", "--list"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const JobResult job = run_job(command);
  EXPECT_EQ(job.exit_status, 0) << job.err;
  return split_lines(job.out);
}

bool holds(const std::vector<std::string>& set, const std::string& package) {
  return std::find(set.begin(), set.end(), package) != set.end();
}

// A measured machine gets the build's packages only: slurm-wlm and munge start daemons of their
// own or clash with the site's Slurm, and the test libraries are only for the tests.
TEST(PackageSets, TheRunSetIsTheBuildsAndTheTestsSetAddsTheRest) {
  const std::vector<std::string> build = {
      "openmpi-bin",  "libopenmpi-dev",    "g++", "cmake", "make",
      "libcli11-dev", "nlohmann-json3-dev"};
  const std::vector<std::string> tests_only = {"slurm-wlm", "munge", "libgtest-dev",
                                               "libbenchmark-dev", "libxml2-utils"};
  const std::vector<std::string> run = package_set({"run"});
  const std::vector<std::string> tests = package_set({"tests"});
  const std::vector<std::string> clang = package_set({"clang"});  // scripts/variant-tests.sh
  for (const std::string& p : build) {
    EXPECT_TRUE(holds(run, p)) << p;
    EXPECT_TRUE(holds(tests, p)) << p;
  }
  for (const std::string& p : tests_only) {
    EXPECT_FALSE(holds(run, p)) << p;
    EXPECT_TRUE(holds(tests, p)) << p;
    EXPECT_TRUE(holds(clang, p)) << p;
  }
  EXPECT_TRUE(holds(clang, "clang"));
  EXPECT_TRUE(holds(package_set({"run", "lintian"}), "lintian"));
}

}  // namespace
