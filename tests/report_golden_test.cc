// Every benchreport command on fixed inputs, byte for byte: the goldens' result files, the membench
// fixture and runs made from the tests' own templates. The outputs must stay as
// tests/report_goldens holds them; KELVARY_WRITE_GOLDENS=1 records them anew.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

const std::string source = KELVARY_SOURCE_DIR "/tests/";

// Built by appending: g++ 12 warns wrongly (-Wrestrict) on "a" + std::to_string(i).
std::string numbered(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name += ".txt";
}

std::string four_a_host(int r) { return "node" + std::to_string(r / 4 + 1); }

// The inputs, written once into one directory under the names the commands are given.
class ReportGolden : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (const char* run :
         {"procbench-2-ranks", "procbench-4-ranks", "membench-1-ranks", "membench-4-ranks"})
      add(name_of(run), read_file(source + "goldens/" + run + ".file"));
    add("membench-3.txt", read_file(source + "report_fixtures/membench-3-ranks.txt"));
    // Another run of membench with 4 ranks, for B: a copy of A's would be A's run.
    add("membench-4-b.txt",
        membench_file(4, [](int w, int r) { return 62.0 + w + r; }, node_of_rank));
    // Repeated runs: rank 1 slow in the first, an infinite single phase in the last.
    for (int i = 0; i < 3; ++i)
      add(numbered("summary", i),
          membench_file(
              3,
              [=](int w, int r) {
                if (r == 0 && i == 2 && w == 1) return double(INFINITY);
                return r == 0 ? 60.0 + 5 * i : r == 1 ? 40.0 + 9 * i : 60.0 + w;
              },
              node_of_rank));
    // Two set-ups wholly apart in five runs each, and four runs that cannot decide.
    for (int i = 0; i < 5; ++i) {
      add(numbered("a", i), membench_file(
                                3, [=](int, int r) { return 60.0 + i + r; }, node_of_rank));
      add(numbered("b", i),
          membench_file(
              3, [=](int w, int) { return w == 2 ? 61.0 + i : 70.0 + i; }, node_of_rank));
    }
    // Six ranks on three hosts, node2's ranks slow in two runs of three.
    for (int i = 0; i < 3; ++i)
      add(numbered("hosts", i),
          membench_file(
              6,
              [=](int, int r) {
                // Rank 0's single phase tells the runs apart; node1 is judged on rank 1.
                return r == 0 ? 60.0 + i : (r == 2 || r == 3) && i < 2 ? 48.0 : 60.0 + r % 2;
              },
              [](int r) { return "node" + std::to_string(r / 2 + 1); }));
    // The chart's three modes: bars, a mark per host, the hosts' distribution.
    for (int ranks : {16, 256, 4096})
      add(numbered("chart", ranks),
          membench_file(
              ranks, [](int w, int r) { return r % 37 == 5 ? 30.0 : 60.0 + w + (r % 7); },
              four_a_host));
  }
  static void TearDownTestSuite() { delete dir_; }

  static void add(const std::string& name, const std::string& text) {
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos)
      mkdir((dir_->path() + "/" + name.substr(0, slash)).c_str(), 0755);
    write(dir_->path() + "/" + name, text);
  }

  // A golden run's file under the name its program gave it, in a directory of its own: runs
  // under the same fixed clock and host share that name.
  static std::string name_of(const char* run) {
    return std::string(run) + "/" + read_file(source + "goldens/" + run + ".name");
  }

  // Runs benchreport in the inputs' directory and compares what it wrote with the golden.
  static void expect_golden(const std::vector<std::string>& args, const std::string& golden,
                            int exit_status = 0, const std::string& output = "") {
    // KELVARY_BENCHREPORT runs another build against the goldens, an older one to show that a
    // change keeps every byte.
    const char* other = std::getenv("KELVARY_BENCHREPORT");
    std::vector<std::string> command{other ? other : built::benchreport};
    command.insert(command.end(), args.begin(), args.end());
    JobOptions options;
    options.working_directory = dir_->path();
    options.time_limit_seconds = 120;
    const JobResult r = run_job(command, options);
    ASSERT_EQ(r.exit_status, exit_status) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string actual = output.empty() ? r.out : read_file(dir_->path() + "/" + output);
    const std::string path = source + "report_goldens/" + golden;
    if (std::getenv("KELVARY_WRITE_GOLDENS")) {
      write(path, actual);
      return;
    }
    EXPECT_EQ(actual, read_file(path)) << "differs from " << path;
  }

  static TempDir* dir_;
};

TempDir* ReportGolden::dir_ = nullptr;

TEST_F(ReportGolden, Json) {
  // procbench with workers: Effective Frequency's figures in Giga, the others in Millions.
  expect_golden({"json", name_of("procbench-2-ranks"), name_of("procbench-4-ranks")},
                "json-procbench.json");
  expect_golden({"json", name_of("membench-1-ranks"), name_of("membench-4-ranks")},
                "json-membench.json");
}

TEST_F(ReportGolden, Csv) {
  expect_golden({"csv", name_of("procbench-4-ranks"), "membench-3.txt"}, "csv.csv");
}

TEST_F(ReportGolden, Summary) {
  const std::vector<std::string> runs{"summary0.txt",
                                      "summary1.txt",
                                      "summary2.txt",
                                      "membench-3.txt",
                                      name_of("membench-4-ranks"),
                                      name_of("procbench-4-ranks")};
  std::vector<std::string> args{"summary"};
  args.insert(args.end(), runs.begin(), runs.end());
  expect_golden(args, "summary.txt");
  args.insert(args.begin() + 1, "--json");
  expect_golden(args, "summary.json");
}

TEST_F(ReportGolden, Compare) {
  // Five runs a side, six tests: verdicts.
  std::vector<std::string> args{"compare"};
  for (int i = 0; i < 5; ++i) args.push_back(numbered("a", i));
  args.push_back("--");
  for (int i = 0; i < 5; ++i) args.push_back(numbered("b", i));
  expect_golden(args, "compare.txt");
  args.insert(args.begin() + 1, "--json");
  expect_golden(args, "compare.json");
  // Two pairs of groups, twelve tests: too few runs to decide.
  expect_golden({"compare", "a0.txt", "a1.txt", "a2.txt", "a3.txt", name_of("membench-4-ranks"),
                 "--", "b0.txt", "b1.txt", "b2.txt", "b3.txt", "membench-4-b.txt"},
                "compare-two-groups.txt");
  // The sides' names, and a regression check that fails: the first two workloads lose 12 to 14 %.
  std::vector<std::string> check{"compare", "--names", "before,after", "--fail-on-regression"};
  for (int i = 0; i < 5; ++i) check.push_back(numbered("b", i));
  check.push_back("--");
  for (int i = 0; i < 5; ++i) check.push_back(numbered("a", i));
  expect_golden(check, "compare-regressions.txt", 4);
  // 3 ranks against 4: rank 0's single phase and the mean per worker.
  expect_golden({"compare", "a0.txt", "a1.txt", "a2.txt", "--", name_of("membench-4-ranks")},
                "compare-across-ranks.txt");
}

TEST_F(ReportGolden, Hosts) {
  const std::vector<std::string> runs{"hosts0.txt", "hosts1.txt", "hosts2.txt",
                                      name_of("procbench-4-ranks")};
  std::vector<std::string> args{"hosts"};
  args.insert(args.end(), runs.begin(), runs.end());
  expect_golden(args, "hosts.txt", 3);
  args.insert(args.begin() + 1, "--json");
  expect_golden(args, "hosts.json", 3);
  expect_golden({"hosts", "membench-3.txt"}, "hosts-healthy.txt");
}

TEST_F(ReportGolden, Chart) {
  const struct {
    std::string input;
    const char* golden;
  } charts[] = {
      {"membench-3.txt", "chart-membench-3.svg"},
      {name_of("procbench-4-ranks"), "chart-procbench-4.svg"},
      {name_of("membench-1-ranks"), "chart-membench-1.svg"},
      {"chart16.txt", "chart-16.svg"},
      {"chart256.txt", "chart-256.svg"},
      {"chart4096.txt", "chart-4096.svg"},
  };
  for (const auto& c : charts) {
    SCOPED_TRACE(c.golden);
    expect_golden({"chart", c.input, "-o", "out.svg"}, c.golden, 0, "out.svg");
  }
}

}  // namespace
