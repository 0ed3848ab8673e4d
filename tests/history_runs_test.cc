// The history of real runs: membench with its ranks bound to two cores of their own, then the
// same with both ranks on one CPU, recorded by benchreport; history names the step. The whole
// membench, not membench_small: a phase of membench_small lasts about a millisecond, less than
// the scheduler's time slice, so its two ranks on one CPU take turns and measure no slower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "support/built_paths.h"
#include "support/mpi_launcher.h"
#include "support/program_reports.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

constexpr int ranks = 2;
constexpr int runs_before = 12, runs_after = 8;

// Two of the test's own CPUs: 5 and 6 where it may use them, else its last two.
std::vector<int> two_cpus() {
  const std::vector<int> usable = usable_cpus();
  if (std::count(usable.begin(), usable.end(), 5) && std::count(usable.begin(), usable.end(), 6))
    return {5, 6};
  if (usable.size() < 2) return {};
  return {usable.end()[-2], usable.end()[-1]};
}

// Both ranks on the first of them alone.
std::vector<std::string> on_one_cpu(int cpu) {
  if (mpi_flavour() == MpiFlavour::openmpi)
    return {"--cpu-set", std::to_string(launcher_cpu_number(cpu)), "--bind-to", "core"};
  return bind_to_cpus({cpu, cpu});
}

TEST(HistoryOfRealRuns, SharingOneCpuIsAChangeAtTheRunItStarted) {
  const std::vector<int> cpus = two_cpus();
  if (cpus.empty()) GTEST_SKIP() << "needs 2 CPUs";
  TempDir dir;
  const std::string db = dir.path() + "/history.sqlite";
  std::vector<std::string> record{"record", "--db", db};
  for (int i = 0; i < runs_before + runs_after; ++i) {
    const std::string run_dir = dir.path() + "/run" + std::to_string(100 + i);
    std::filesystem::create_directory(run_dir);
    const auto placement = i < runs_before ? bind_to_cpus(cpus) : on_one_cpu(cpus[0]);
    const ProgramRun run = run_in_directory(
        mpi_command(ranks, built::membench, placement), run_dir,
        {.working_directory = "", .env = launcher_env(), .time_limit_seconds = 120});
    ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
    ASSERT_EQ(run.files.size(), 1u);
    record.push_back(run_dir);
  }
  JobResult job = run_benchreport(record, dir.path());
  ASSERT_EQ(job.exit_status, 0) << job.err;
  job = run_benchreport({"history", "--db", db, "--json"}, dir.path());
  ASSERT_EQ(job.exit_status, 0) << job.err;
  const std::string text = run_benchreport({"history", "--db", db}, dir.path()).out;
  // Some workload's figure lost at run 13, give or take one: rank 0's single phase or the worker,
  // whichever of them the machine's own noise leaves clear. The machine's memory is reclaimed by
  // its host now and then, which can put another real loss in a series; that one is not looked
  // for, only the one the shared CPU makes.
  bool found = false;
  const nlohmann::json history = nlohmann::json::parse(job.out);
  for (const auto& w : history["groups"].at(0)["workloads"])
    for (const auto& c : w["changes"])
      if (c["relative_change"].get<double>() < 0 &&
          std::abs(c["after"]["run"].get<int>() - (runs_before + 1)) <= 1)
        found = true;
  EXPECT_TRUE(found) << text;
}

}  // namespace
