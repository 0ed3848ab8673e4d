// benchreport's statistics on runs made from the tests' own templates: the summary of repeated
// runs, compare's verdicts with the rank-sum test's and Holm's known answers, and the hosts'
// health check.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "mann_whitney.h"
#include "support/job_runner.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

TEST(BenchreportSummary, GroupsRunsByRankCountAndGivesMinMedianMaxSpreadAndStragglers) {
  TempDir dir;
  // Three runs of 3 ranks: the single phase at 60, 70 and 65; rank 1 at 40, 50 and 58.
  const double single[] = {60, 70, 65}, rank1[] = {40, 50, 58};
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i)
    texts.push_back(membench_file(3, [&](int, int r) {
      return r == 0 ? single[i] : r == 1 ? rank1[i] : 60.0;
    }));
  texts.push_back(membench_file(4, [](int, int) { return 30.0; }));
  const std::vector<std::string> runs = write_runs(dir, "run", texts);
  const JobResult r = run_benchreport(concat({"summary"}, runs), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("3 runs of membench 2022.02.17 with 3 ranks\n\nPower of Memory Allocation. (Millions "
                        "Allocations/sec.)\n"))
      << r.out;
  // The median of two workers is their mean: 40 is 80 % of (40 + 60) / 2, 50 is 90.9 % of 55.
  expect_holds(r.out, {"  single phase  60          65          70          3\n",
                       "    rank 1     min 40        median 50        max 58        spread 36 %\n",
                       "  stragglers (below 90 % of their run's median worker):\n"
                       "    rank 1 @node1: 40, 80 % of the median worker 50, in \"run0.txt\"\n\n",
                       "\n1 run of membench 2022.02.17 with 4 ranks\n"});

  const JobResult j = run_benchreport(concat({"summary", "--json"}, runs), dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  ASSERT_EQ(doc["groups"].size(), 2u);
  EXPECT_EQ(doc["groups"][0]["ranks"], 3);
  EXPECT_EQ(doc["groups"][0]["workloads"][0]["series"][0]["median"], 65e6);
  EXPECT_EQ(doc["groups"][0]["workloads"][0]["stragglers"][0]["rank"], 1);
}

TEST(BenchreportSummary, InfiniteRatesAreCountedApartNotInTheMedian) {
  TempDir dir;
  const std::vector<std::string> runs =
      write_runs(dir, "run",
                 {membench_file(2, [](int, int) { return 60.0; }),
                  membench_file(2, [](int, int r) { return r == 0 ? INFINITY : 70.0; })});
  const JobResult r = run_benchreport(concat({"summary"}, runs), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("  single phase  60          60          60          2 (1 not finite)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
}

// With records the statistics take each run's doubles: three single phases that all print as
// 60 have the median of their doubles.
TEST(BenchreportSummary, RecordsGiveTheMedianAtFullPrecision) {
  TempDir dir;
  std::vector<RunFiles> runs;
  for (double rate : {60.00001, 60.00004, 60.00002})
    runs.push_back(membench_run_files(3, [=](int, int r) { return r == 0 ? rate : 60.0; }));
  const std::vector<std::string> names = write_runs_with_records(dir, "run", runs);
  const JobResult r = run_benchreport(concat({"summary"}, names), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  expect_holds(r.out, {"  single phase  60          60          60          3\n"});
  const JobResult j = run_benchreport(concat({"summary", "--json"}, names), dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  const auto& single = doc["groups"][0]["workloads"][0]["series"][0];
  EXPECT_NEAR(single["min"].get<double>(), 60.00001e6, 1e-3);
  EXPECT_NEAR(single["median"].get<double>(), 60.00002e6, 1e-3);
  EXPECT_NEAR(single["max"].get<double>(), 60.00004e6, 1e-3);
}

// Runs of membench whose every rate is base + step * i for run i.
std::vector<std::string> membench_runs(int ranks, int count, double base, double step) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(membench_file(ranks, [=](int, int) { return base + step * i; }));
  return texts;
}

struct CompareCase {
  const char* name;
  std::vector<std::string> a, b;
  int exit_status;
  std::vector<std::string> out;  // texts the output holds
  const char* err = nullptr;     // a text standard error holds; null: it is empty
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CompareCase>& compare_cases() {
  static const std::vector<CompareCase> cases{
      // 6 tests: the exact p of 5 runs a side wholly apart is 2/252, 0.0476 after Holm.
      {"FiveRunsWhollyApart",
       membench_runs(3, 5, 60, 1),
       membench_runs(3, 5, 70, 1),
       0,
       {"membench with 3 ranks: B (5 runs) against A (5 runs), medians; higher rates are better; "
        "Mann-Whitney U, p Holm-adjusted over 6 tests\n",
        "  single phase  A 62        (5)   B 72        (5)   B/A 1.16129   p 0.047619  B is "
        "better\n",
        "  mean          A 62        (5)   B 72        (5)   B/A 1.16129\n"}},
      // Four a side can never reach 5 % over 6 tests: 6 * 2/70 = 0.17.
      {"FourRunsASideAreTooFew",
       membench_runs(3, 4, 60, 1),
       membench_runs(3, 4, 70, 1),
       0,
       {"p 0.171429  too few runs to decide\n"}},
      {"OneRunASideIsTooFew",
       membench_runs(3, 1, 60, 0),
       membench_runs(3, 1, 80, 0),
       0,
       {"too few runs to decide\n"}},
      {"InterleavedRunsDoNotDiffer",
       membench_runs(3, 6, 60, 2),
       membench_runs(3, 6, 61, 2),
       0,
       {"no significant difference\n"}},
      {"RankCountsWithoutAPartnerAreRefused",
       membench_runs(3, 2, 60, 1),
       membench_runs(4, 2, 60, 1),
       2,
       {},
       "benchreport: compare: A's runs of membench with 3 ranks have no partner on the other side "
       "(A holds membench with 3 ranks; B holds membench with 4 ranks)"},
      {"ProgramsWithoutAPartnerAreRefused",
       membench_runs(1, 1, 60, 0),
       {report_fixture("procbench-1-rank.txt")},
       2,
       {},
       "have no partner on the other side"},
  };
  return cases;
}

class BenchreportCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(BenchreportCompare, GivesAVerdictPerWorkloadOrRefuses) {
  const CompareCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> args = concat(
      concat(concat({"compare"}, write_runs(dir, "a", c.a)), {"--"}), write_runs(dir, "b", c.b));
  const JobResult r = run_benchreport(args, dir.path());
  EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
  for (const std::string& text : c.out) {
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  }
  if (c.err) {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  if (c.exit_status != 0) {
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchreportCompare, ::testing::ValuesIn(compare_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportCompare, JsonHoldsEachVerdictWithItsFigures) {
  TempDir dir;
  const std::vector<std::string> args =
      concat(concat(concat({"compare", "--json"}, write_runs(dir, "a", membench_runs(3, 5, 60, 1))),
                    {"--"}),
             write_runs(dir, "b", membench_runs(3, 5, 70, 1)));
  const JobResult r = run_benchreport(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["tests"], 6);
  const auto& single = doc["pairs"][0]["workloads"][0]["series"][0];
  EXPECT_EQ(single["verdict"], "B is better");
  EXPECT_EQ(single["runs_a"], 5);
  EXPECT_NEAR(single["p_unadjusted"].get<double>(), 2.0 / 252, 1e-12);
  EXPECT_EQ(single["median_b"], 72e6);
}

// compare names what differs between the sides' set-ups before its verdicts, and whose ranks
// were unbound or shared CPUs, in text and JSON.
struct SetUpCase {
  const char* name;
  std::optional<RunSetUp> a, b;  // none: no records on that side
  std::vector<std::string> out;
  std::vector<std::string> differing;  // the aspects JSON names, in order
  std::size_t a_without_record = 0;    // A's first runs without their record
  HostOfRank hosts = node_of_rank;
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

RunSetUp with_cpus(std::function<std::optional<std::string>(int)> cpus) {
  RunSetUp s;
  s.cpus = std::move(cpus);
  return s;
}

RunSetUp other_mpi_and_compiler() {
  RunSetUp s;
  s.mpi_library = "MPICH Version: 4.0.2\nMPICH Release date: Thu Apr  7 12:34:45 CDT 2022";
  s.compiler = "Clang 14.0.6";
  return s;
}

const std::vector<SetUpCase>& set_up_cases() {
  const auto own_cpu = [](int r) { return std::to_string(r); };
  static const std::vector<SetUpCase> cases{
      {"UnboundAgainstOneCpuEach",
       RunSetUp{},
       with_cpus(own_cpu),
       {"set-ups differ: binding: A ranks unbound; B one CPU each\n",
        "A: ranks unbound in 5 of 5 runs, free to move between their host's CPUs\n"},
       {"binding"}},
      {"RanksOfOneHostOnOneCpu",
       with_cpus([](int) { return "0"; }),
       with_cpus(own_cpu),
       {"set-ups differ: binding: A ranks sharing CPUs; B one CPU each\n",
        "A: ranks sharing CPUs in 5 of 5 runs, two ranks of a host bound to the same CPU\n"},
       {"binding"},
       0,
       [](int) { return std::string("node1"); }},
      {"TwoCpusAgainstFour",
       with_cpus([](int r) { return std::to_string(2 * r) + "-" + std::to_string(2 * r + 1); }),
       with_cpus([](int) { return "0-3"; }),
       {"set-ups differ: binding: A 2 CPUs each; B 4 CPUs each\n"},
       {"binding"}},
      {"AnotherMpiLibraryAndCompiler",
       RunSetUp{},
       other_mpi_and_compiler(),
       {"set-ups differ: MPI library: A Open MPI v4.1.4, package: Debian OpenMPI, ident: 4.1.4; "
        "B MPICH Version: 4.0.2\\nMPICH Release date: Thu Apr  7 12:34:45 CDT 2022\n",
        "set-ups differ: compiler: A GNU 12.2.0; B Clang 14.0.6\n",
        "B: ranks unbound in 5 of 5 runs"},
       {"mpi_library", "compiler"}},
      {"ASideWithoutRecords",
       std::nullopt,
       RunSetUp{},
       {"set-up of A unknown: its runs have no record\n"},
       {}},
      {"SomeRunsWithoutRecords",
       with_cpus(own_cpu),
       with_cpus(own_cpu),
       {"set-up of A unknown in 2 of 5 runs: they have no record\n"},
       {},
       2},
  };
  return cases;
}

class BenchreportCompareSetUps : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(BenchreportCompareSetUps, NamesEachDifferenceBeforeTheVerdicts) {
  const SetUpCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args{"compare"};
  for (int i = 0; i < 5; ++i) {
    const RunFiles a = membench_run_files(
        3, [=](int, int) { return 60.0 + i; }, c.a.value_or(RunSetUp{}), c.hosts);
    const RunFiles b = membench_run_files(
        3, [=](int, int) { return 70.0 + i; }, c.b.value_or(RunSetUp{}), c.hosts);
    write(dir.path() + "/a" + std::to_string(i) + ".txt", a.text);
    if (c.a && static_cast<std::size_t>(i) >= c.a_without_record)
      write(dir.path() + "/a" + std::to_string(i) + ".json", a.record);
    write(dir.path() + "/b" + std::to_string(i) + ".txt", b.text);
    if (c.b) write(dir.path() + "/b" + std::to_string(i) + ".json", b.record);
    args.insert(args.begin() + 1 + i, "a" + std::to_string(i) + ".txt");
    args.push_back("b" + std::to_string(i) + ".txt");
  }
  args.insert(args.begin() + 6, "--");
  const JobResult r = run_benchreport(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::size_t verdicts = r.out.find("\nPower of Memory Allocation.");
  for (const std::string& line : c.out) EXPECT_LT(r.out.find(line), verdicts) << line << r.out;
  EXPECT_NE(r.out.find("B is better"), std::string::npos);
  if (c.differing.empty()) {
    EXPECT_EQ(r.out.find("set-ups differ"), std::string::npos) << r.out;
  }

  args.insert(args.begin() + 1, "--json");
  const JobResult j = run_benchreport(args, dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  const auto set_ups = nlohmann::json::parse(j.out)["pairs"][0]["set_ups"];
  std::vector<std::string> differing;
  for (const auto& d : set_ups["differences"]) differing.push_back(d["aspect"]);
  EXPECT_EQ(differing, c.differing);
  EXPECT_EQ(set_ups["a"]["runs_without_record"], c.a ? c.a_without_record : 5u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchreportCompareSetUps, ::testing::ValuesIn(set_up_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportCompareSetUps, JsonHoldsEachSidesValues) {
  TempDir dir;
  std::vector<RunFiles> a, b;
  for (int i = 0; i < 2; ++i) {
    a.push_back(membench_run_files(3, [=](int, int) { return 60.0 + i; }));
    b.push_back(membench_run_files(
        3, [=](int, int) { return 70.0 + i; }, with_cpus([](int r) { return std::to_string(r); })));
  }
  const JobResult r = run_benchreport(
      concat(concat(concat({"compare", "--json"}, write_runs_with_records(dir, "a", a)), {"--"}),
             write_runs_with_records(dir, "b", b)),
      dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto set_ups = nlohmann::json::parse(r.out)["pairs"][0]["set_ups"];
  EXPECT_EQ(set_ups["differences"][0],
            nlohmann::json::parse(
                R"({"aspect": "binding", "a": ["ranks unbound"], "b": ["one CPU each"]})"));
  EXPECT_EQ(set_ups["a"]["runs_unbound"], 2);
  EXPECT_EQ(set_ups["b"]["runs_unbound"], 0);
  EXPECT_EQ(set_ups["b"]["cpu_model"], nlohmann::json::parse(R"(["Virtual CPU 2.4GHz"])"));
  EXPECT_EQ(set_ups["b"]["compiler"], nlohmann::json::parse(R"(["GNU 12.2.0"])"));
}

// Known answers: wholly apart samples have p = 2 / C(n + m, n); equal samples p = 1.
TEST(MannWhitney, RankSumTestAndHolmGiveTheKnownAnswers) {
  using benchreport::mann_whitney_p;
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {4, 5, 6}), 0.1, 1e-12);
  EXPECT_NEAR(mann_whitney_p({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}), 2.0 / 252, 1e-12);
  EXPECT_NEAR(mann_whitney_p({6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}), 2.0 / 252, 1e-12);
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {1, 2, 3}), 1.0, 1e-12);
  // Ties take mid-ranks: three 1s against three 2s are as far apart as 3 values can be.
  EXPECT_NEAR(mann_whitney_p({1, 1, 1}, {2, 2, 2}), 0.1, 1e-12);
  // One value shared: A {1, 2, 3} against B {3, 4, 5}; of the 20 splits of ranks
  // 1, 2, 3.5, 3.5, 5, 6, the 4 with sums 6.5 or below or 14.5 or above are as far.
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {3, 4, 5}), 4.0 / 20, 1e-12);
  // Beyond 50 a side, the normal approximation: 60 against 60 wholly apart.
  std::vector<double> low(60), high(60);
  for (int i = 0; i < 60; ++i) low[i] = i, high[i] = 100 + i;
  EXPECT_LT(mann_whitney_p(low, high), 1e-15);
  EXPECT_NEAR(benchreport::smallest_p(4, 4), 2.0 / 70, 1e-12);
  EXPECT_NEAR(benchreport::smallest_p(6, 6), 2.0 / 924, 1e-12);
  const std::vector<double> adjusted = benchreport::holm({0.01, 0.04, 0.03});
  EXPECT_NEAR(adjusted[0], 0.03, 1e-12);
  EXPECT_NEAR(adjusted[1], 0.06, 1e-12);
  EXPECT_NEAR(adjusted[2], 0.06, 1e-12);
}

// The node health check: each host's ranks against their run's median worker.
TEST(BenchreportHosts, FlagsASlowHostWithExitStatusThree) {
  TempDir dir;
  // Six ranks on three hosts; node2's ranks 2 and 3 at 80 % of the others in two runs of three.
  const HostOfRank hosts = [](int r) { return "node" + std::to_string(r / 2 + 1); };
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i)
    texts.push_back(membench_file(
        6, [=](int, int r) { return (r == 2 || r == 3) && i < 2 ? 48.0 : 60.0; }, hosts));
  const std::vector<std::string> runs = write_runs(dir, "run", texts);
  const JobResult r = run_benchreport(concat({"hosts"}, runs), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.err;
  expect_holds(
      r.out, {"  node2                   2      80 %        80 %        in 2 of 3 runs   FLAGGED\n",
              "  node1                   1      100 %       100 %       in 0 of 3 runs\n",
              "flagged hosts (median below 90 % of their runs' median worker):\n"
              "  node2: High speeds:, Low speeds:, Power of Memory Allocation.\n"});
  const JobResult j = run_benchreport(concat({"hosts", "--json"}, runs), dir.path());
  EXPECT_EQ(j.exit_status, 3);
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["programs"][0]["flagged"][0]["host"], "node2");

  const JobResult healthy = run_benchreport({"hosts", runs[2]}, dir.path());
  EXPECT_EQ(healthy.exit_status, 0) << healthy.err;
  EXPECT_NE(
      healthy.out.find("flagged hosts (median below 90 % of their runs' median worker): none\n"),
      std::string::npos)
      << healthy.out;
}

// Host names that would set the terminal's title and clear its screen reach it escaped.
TEST(BenchreportHosts, HostNamesCannotSteerTheTerminal) {
  TempDir dir;
  const HostOfRank hosts = [](int r) {
    return r == 2 ? std::string("evil\x1b]0;owned\x07\x1b[2J\xc2\x9b") : "node" + std::to_string(r);
  };
  const std::vector<std::string> runs =
      write_runs(dir, "run",
                 {membench_file(
                     4, [](int, int r) { return r == 2 ? 30.0 : 60.0; }, hosts)});
  for (const char* command : {"summary", "hosts"}) {
    SCOPED_TRACE(command);
    const JobResult r = run_benchreport(concat({command}, runs), dir.path());
    EXPECT_NE(r.out.find("evil\\x1b]0;owned\\x07\\x1b[2J\\u009b"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
  }
}

}  // namespace
