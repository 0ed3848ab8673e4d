// One run counts once: a run's result file, its record, its console copy (a Slurm output file,
// a tee, standard input) and any copied or renamed file of it are one run in every command.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/built_paths.h"
#include "support/mpi_launcher.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

// N real runs of membench_small in `directory`, each with its record and its console copy
// "membench-<i>.out", as a Slurm job's output file sits beside them.
void run_with_console_copies(const std::string& directory, int runs) {
  std::filesystem::create_directories(directory);
  for (int i = 0; i < runs; ++i) {
    const JobResult job =
        run_job(mpi_command(3, built::membench_small),
                {.working_directory = directory, .env = launcher_env(), .time_limit_seconds = 120});
    ASSERT_EQ(job.exit_status, 0) << job.err;
    write(directory + "/membench-" + std::to_string(i) + ".out", job.out);
  }
}

std::vector<std::string> result_files_in(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().extension() == ".txt") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class RealRunsWithCopies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    run_with_console_copies(a(), 3);
    run_with_console_copies(b(), 3);
    // A copy of one of A's files, renamed, in a directory of its own.
    std::filesystem::create_directories(c());
    std::filesystem::copy_file(result_files_in(a()).front(), c() + "/copied.txt");
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string a() { return dir_->path() + "/a"; }
  static std::string b() { return dir_->path() + "/b"; }
  static std::string c() { return dir_->path() + "/c"; }
  static JobResult benchreport(const std::vector<std::string>& args) {
    return run_benchreport(args, dir_->path());
  }
  static TempDir* dir_;
};
TempDir* RealRunsWithCopies::dir_ = nullptr;

TEST_F(RealRunsWithCopies, EveryCommandCountsEachRunOnce) {
  ASSERT_EQ(result_files_in(a()).size(), 3u);
  const JobResult summary = benchreport({"summary", "a", "c"});
  ASSERT_EQ(summary.exit_status, 0) << summary.err;
  EXPECT_TRUE(summary.out.starts_with("3 runs of membench ")) << summary.out;
  EXPECT_EQ(summary.err,
            "benchreport: 3 runs came in more than one copy; each counts once, its figures from "
            "its best copy (result file with its record, then result file, then console copy): 4 "
            "copies passed over, 1 of them merged without a start as everything else matches; "
            "--copies names them\n");

  const JobResult json = benchreport({"json", "a", "c"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["files"].size(), 3u);
  for (const auto& f : doc["files"]) {
    EXPECT_EQ(f["read_from"], "result file");  // the best copy: each has its record
    EXPECT_TRUE(f.contains("run_record"));
  }

  const JobResult csv = benchreport({"csv", "a", "c"});
  ASSERT_EQ(csv.exit_status, 0) << csv.err;
  // A row per run for the first workload's single phase (the paths hold line breaks).
  std::size_t singles = 0;
  for (std::size_t at = 0; (at = csv.out.find(",Power of Memory Allocation.,allocations/s,single,",
                                              at)) != std::string::npos;
       ++at)
    ++singles;
  EXPECT_EQ(singles, 3u) << csv.out;

  const JobResult hosts = benchreport({"hosts", "--json", "a", "c"});
  EXPECT_EQ(nlohmann::json::parse(hosts.out)["programs"][0]["runs"], 3) << hosts.err;

  // Stored once each, whatever copies are given, and once again later.
  const std::string db = dir_->path() + "/history.sqlite";
  ASSERT_EQ(benchreport({"record", "--db", db, "a", "c"}).exit_status, 0);
  const JobResult history = benchreport({"history", "--db", db, "--json"});
  ASSERT_EQ(history.exit_status, 0) << history.err;
  const auto h = nlohmann::json::parse(history.out);
  EXPECT_EQ(h["groups"][0]["workloads"][0]["runs"].size(), 3u) << history.out;

  // --copies names each run's copies.
  const JobResult named = benchreport({"summary", "--copies", "a", "c"});
  EXPECT_EQ(split_lines(named.err).size(), 3u) << named.err;
  expect_holds(named.err, {"(result file with its record); passed over \"a/membench-",
                           "(console copy)", "\"c/copied.txt\" (result file, its start missing"});
}

TEST_F(RealRunsWithCopies, CompareOfDirectoriesIsCompareOfTheirResultFiles) {
  const JobResult dirs = benchreport({"compare", "--json", "a", "--", "b"});
  ASSERT_EQ(dirs.exit_status, 0) << dirs.err;
  std::vector<std::string> files{"compare", "--json"};
  for (const std::string& f : result_files_in(a())) files.push_back(f);
  files.push_back("--");
  for (const std::string& f : result_files_in(b())) files.push_back(f);
  const JobResult alone = benchreport(files);
  ASSERT_EQ(alone.exit_status, 0) << alone.err;
  EXPECT_EQ(dirs.out, alone.out);
  // A run on both sides is refused: a run counts once.
  const JobResult both = benchreport({"compare", "a", "--", "c"});
  EXPECT_EQ(both.exit_status, 2);
  expect_holds(both.err,
               {"c/copied.txt: the same run as ", "on the other side: a run counts once"});
}

// A console copy that names one of the runs' result files, with another run's figures.
TEST_F(RealRunsWithCopies, AConsoleCopyOfAnotherRunsFiguresIsRefused) {
  const std::string b_console = read_file(b() + "/membench-0.out");
  const std::string saved = "you can find it at: ";
  const std::size_t from = b_console.find(saved) + saved.size();
  const std::size_t to = b_console.find(".txt\n", from) + 4;
  const std::string a_file = result_files_in(a()).front();
  const std::string edited = dir_->path() + "/edited.out";
  write(edited, b_console.substr(0, from) + a_file + b_console.substr(to));
  const JobResult r = benchreport({"summary", a_file, "edited.out"});
  EXPECT_EQ(r.exit_status, 2);
  expect_holds(r.err, {"edited.out: the console copy of ",
                       "but not of its figures: copies of one run must agree"});
  const JobResult going = benchreport({"summary", "--keep-going", a_file, "edited.out"});
  EXPECT_EQ(going.exit_status, 2);
  EXPECT_TRUE(going.out.starts_with("1 run of membench ")) << going.out;
  // Its own result file elsewhere, the same copy is a run of its own.
  EXPECT_EQ(benchreport({"summary", "edited.out", result_files_in(a())[1]}).exit_status, 0);
}

// Copies that disagree, and copies that merge, from synthetic files.
TEST(RunCopies, CopiesMergeOrAreRefused) {
  TempDir dir;
  const auto run_at = [](double rate) { return membench_file(3, [=](int, int) { return rate; }); };
  write(dir.path() + "/run.txt", run_at(60));
  write(dir.path() + "/other.txt", run_at(61));
  const std::string name =
      "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 "
      "02:17:47 2026\n @ vm.txt";
  std::filesystem::create_directories(dir.path() + "/x");
  std::filesystem::create_directories(dir.path() + "/y");
  write(dir.path() + "/x/" + name, run_at(60));
  write(dir.path() + "/y/" + name, run_at(62));  // the same name, start and host: other figures
  write(dir.path() + "/renamed run.txt", replaced(run_at(60), "2022.02.17", "2023.01.05"));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out_starts;
  } cases[] = {
      // The same content from standard input and by name.
      {{"summary", "-", "run.txt", "other.txt"},
       0,
       "benchreport: 1 run came in more than one copy",
       "2 runs of membench"},
      {{"summary", "run.txt", "x"}, 0, "merged without a start", "1 run of membench"},
      // The same name, start and host with other figures: two jobs of one second.
      {{"summary", "x", "y"}, 0, "", "2 runs of membench"},
      {{"summary", "run.txt", "renamed run.txt"},
       2,
       "benchreport: renamed run.txt: has the figures of \"run.txt\" but differs in the version: "
       "copies of one run must agree\n",
       ""},
      // Left out with --keep-going, the other runs reported.
      {{"summary", "--keep-going", "run.txt", "renamed run.txt", "other.txt"},
       2,
       "benchreport: left out: renamed run.txt: has the figures of",
       "2 runs of membench"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const JobResult r =
        c.args[1] == "-"
            ? run_job({"sh", "-c", "cd \"$1\" && cat run.txt | \"$2\" summary - run.txt other.txt",
                       "sh", dir.path(), built::benchreport})
            : run_benchreport(c.args, dir.path());
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
  }
}

}  // namespace
