// benchreport's statistics on runs made from the tests' own templates: the summary of repeated
// runs, compare's verdicts with the rank-sum test's and Holm's known answers, and the hosts'
// health check.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "commands.h"
#include "mann_whitney.h"
#include "support/built_paths.h"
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
  EXPECT_TRUE(r.out.starts_with(
      "3 runs of membench 2022.02.17 with 3 ranks\n\nPower of Memory Allocation. (Millions "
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
  // The infinity sits in rank 0 of the second run, so the single phase has one finite value left,
  // 60, which is its minimum, median and maximum at once. The run still counts in the 2, with the
  // note beside it.
  const std::vector<std::string> runs =
      write_runs(dir, "run",
                 {membench_file(2, [](int, int) { return 60.0; }),
                  membench_file(2, [](int, int r) { return r == 0 ? INFINITY : 70.0; })});
  const JobResult r = run_benchreport(concat({"summary"}, runs), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("  single phase  60          60          60          2 (1 not finite)\n"),
            std::string::npos)
      << r.out;
  // Both searches cover the whole output. The words "not finite" hold neither "nan" nor "inf", so
  // the note itself does not trip them.
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
}

// With records the statistics take each run's doubles: three single phases that all print as
// 60 have the median of their doubles.
TEST(BenchreportSummary, RecordsGiveTheMedianAtFullPrecision) {
  TempDir dir;
  std::vector<RunFiles> runs;
  // The workers tell the runs apart: figures that all print alike would be copies of one run.
  int run = 0;
  for (double rate : {60.00001, 60.00004, 60.00002}) {
    const double worker = 60.0 + run++;
    runs.push_back(membench_run_files(3, [=](int, int r) { return r == 0 ? rate : worker; }));
  }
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
  // Every rank of a run gets the same rate, so single phase and mean agree. Five runs from 60 in
  // steps of 1 are 60 to 64 with median 62; from 70 they have median 72, hence the ratio 72 / 62 =
  // 1.16129 in the cases below. A step other than 0 keeps one side free of ties.
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(membench_file(ranks, [=](int, int) { return base + step * i; }));
  return texts;
}

// One command line of compare and what it must give. The sides a and b hold the texts of the run
// files, not their names; the test writes them out and passes the names on. A case with an exit
// status other than 0 must also leave standard output empty.
struct CompareCase {
  // Becomes part of the test's name, so it must be unique within its table and made of letters and
  // digits, as googletest demands.
  const char* name;
  std::vector<std::string> a, b;
  int exit_status;
  std::vector<std::string> out;           // texts the output holds
  const char* err = nullptr;              // a text standard error holds; null: it is empty
  std::vector<std::string> options = {};  // given before A
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as the raw bytes of the object.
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
        // B/A: the median of the 25 ratios is 72/62; the 3rd smallest 70/63, the 3rd largest 74/61.
        "  single phase  A 62        (5)   B 72        (5)   B/A 1.16129   est. 1.16129 (95 % "
        "1.11111 to 1.21311)    p 0.047619  B is better\n",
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
      // A group without a partner of its rank count pairs only with the other side's one group
      // of its program.
      {"RankCountsWithoutAPartnerAreRefused",
       concat(membench_runs(3, 2, 60, 1), membench_runs(5, 2, 60, 1)),
       concat(membench_runs(4, 2, 60, 1), membench_runs(6, 2, 60, 1)),
       2,
       {},
       "benchreport: compare: A's runs of membench with 3 ranks have no partner on the other side "
       "(A holds membench with 3 ranks, membench with 5 ranks; B holds membench with 4 ranks, "
       "membench with 6 ranks): runs of one program compare at equal rank counts, or across rank "
       "counts with the other side's only rank count of that program\n"},
      {"ProgramsWithoutAPartnerAreRefused",
       membench_runs(1, 1, 60, 0),
       {report_fixture("procbench-1-rank.txt")},
       2,
       {},
       "have no partner on the other side"},
      {"TheRefusalNamesTheSides",
       membench_runs(3, 1, 60, 0),
       {report_fixture("procbench-1-rank.txt")},
       2,
       {},
       "benchreport: compare: old's runs of membench with 3 ranks have no partner on the other "
       "side (old holds membench with 3 ranks; new holds procbench with 1 rank)",
       {"--names", "old,new"}},
  };
  return cases;
}

// Command lines that cannot work: refused before any file is read, exit status 2, no output.
const std::vector<CompareCase>& refused_option_cases() {
  // Both sides are the same well-formed run, so the options alone can cause the refusal.
  const std::vector<std::string> a = membench_runs(3, 1, 60, 0);
  // The value "nan" needs a case of its own because it compares false with everything: a test for
  // below 0 or at least 100 would let it through. The bound of 100 is itself refused, while 0 is
  // allowed. The last case holds U+009B, which UTF-8 writes as the two bytes c2 9b, so a search
  // for bytes below 0x20 would miss it.
  static const std::vector<CompareCase> cases{
      {"MinEffectWithoutTheCheck",
       a,
       a,
       2,
       {},
       "--min-effect requires --fail-on-regression",
       {"--min-effect", "5"}},
      {"MinEffectOfAHundred",
       a,
       a,
       2,
       {},
       "--min-effect: a per cent from 0 to below 100",
       {"--fail-on-regression", "--min-effect", "100"}},
      {"NegativeMinEffect",
       a,
       a,
       2,
       {},
       "--min-effect: a per cent from 0 to below 100",
       {"--fail-on-regression", "--min-effect=-1"}},
      {"MinEffectNotANumber",
       a,
       a,
       2,
       {},
       "--min-effect: a per cent from 0 to below 100",
       {"--fail-on-regression", "--min-effect", "nan"}},
      {"OneName",
       a,
       a,
       2,
       {},
       "--names \"old\": give two names apart by one comma",
       {"--names", "old"}},
      {"ACommaInAName",
       a,
       a,
       2,
       {},
       "--names \"a,b,c\": give two names apart by one comma",
       {"--names", "a,b,c"}},
      {"AnEmptyName", a, a, 2, {}, "--names \",new\": a name is empty", {"--names", ",new"}},
      {"NoNames", a, a, 2, {}, "--names \"\": give two names", {"--names", ""}},
      {"TheSameNameTwice",
       a,
       a,
       2,
       {},
       "the two sides need names of their own",
       {"--names", "x,x"}},
      // Shown escaped, never obeyed.
      {"AControlCharacterInAName",
       a,
       a,
       2,
       {},
       "--names \"old\\x1b[2J,new\": a name holds a control character",
       {"--names", "old\x1b[2J,new"}},
      {"AC1ControlInAName",
       a,
       a,
       2,
       {},
       "a name holds a control character",
       {"--names", "old\xc2\x9b,new"}},
  };
  return cases;
}

// Carries the parameter type for TEST_P. The plain TESTs of the same name further down do not use
// this class: parameterized tests run under a prefix such as "Cases/BenchreportCompare", so the
// two kinds do not mix in one suite.
class BenchreportCompare : public ::testing::TestWithParam<CompareCase> {};

// Writes both sides into a fresh directory, runs compare once and checks status, output and
// standard error together. A case need only hold the texts it cares about, as each is searched for
// anywhere in the output.
TEST_P(BenchreportCompare, GivesAVerdictPerWorkloadOrRefuses) {
  const CompareCase& c = GetParam();
  TempDir dir;
  // Gives compare, the options, A's files, the divider "--" and B's files, in this order. The
  // prefixes "a" and "b" keep the sides' files apart in the one directory.
  const std::vector<std::string> args =
      concat(concat(concat(concat({"compare"}, c.options), write_runs(dir, "a", c.a)), {"--"}),
             write_runs(dir, "b", c.b));
  const JobResult r = run_benchreport(args, dir.path());
  EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
  for (const std::string& text : c.out) {
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  }
  // Without an expected message standard error must be empty, so even a warning beside a right
  // verdict fails the case.
  if (c.err) {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  // Holds for refusals, status 2. Status 4 comes with a full report, so cases that expect it
  // belong in the regression table and not in this one.
  if (c.exit_status != 0) {
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchreportCompare, ::testing::ValuesIn(compare_cases()),
                         [](const auto& info) { return std::string(info.param.name); });
// The prefix must differ from the one above, since both instantiate the same suite; it also lets
// the two tables reuse a case name.
INSTANTIATE_TEST_SUITE_P(RefusedOptions, BenchreportCompare,
                         ::testing::ValuesIn(refused_option_cases()),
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
  // The p before Holm: 2/252 = 0.0079. Times the 6 tests it gives the 0.047619 that the text
  // report shows.
  EXPECT_NEAR(single["p_unadjusted"].get<double>(), 2.0 / 252, 1e-12);
  EXPECT_EQ(single["median_b"], 72e6);
}

// compare's help needs no "--" and names its options.
TEST(BenchreportCompare, HelpNeedsNoDivider) {
  TempDir dir;
  const JobResult r = run_benchreport({"compare", "--help"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // "P=5" states the default that the regression cases rely on when they give no --min-effect.
  expect_holds(r.out, {"--json", "--fail-on-regression", "--min-effect P=5", "--names A,B"});
}

// --fail-on-regression: exit status 4 when B is significantly below A after Holm, by more than
// --min-effect. The options are the same before A and among B.
struct RegressionCase {
  const char* name;
  std::vector<std::string> a, b, options;
  int exit_status;
  std::string out;  // a text the output holds
};

void PrintTo(const RegressionCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RegressionCase>& regression_cases() {
  const std::string check = "regressions (B below A by more than 5 %, significant after Holm):";
  static const std::vector<RegressionCase> cases{
      // Rank 0 at 52 against 62 in the median: 52 / 62 = 0.83871, 16.129 % lower; the workers
      // alike, so the overall too.
      {"ALossFails",
       membench_runs(3, 5, 60, 1),
       membench_runs(3, 5, 50, 1),
       {"--fail-on-regression"},
       4,
       check + "\n  membench with 3 ranks, \"Power of Memory Allocation.\" single phase: B/A "
               "0.83871, 16.129 % lower, p 0.047619\n  membench with 3 ranks, \"Power of Memory "
               "Allocation.\" overall: B/A 0.83871, 16.129 % lower, p 0.047619\n"},
      {"IdenticalSetUpsPass",
       membench_runs(3, 5, 60, 1),
       membench_runs(3, 5, 60.5, 1),
       {"--fail-on-regression"},
       0,
       check + " none\n"},
      {"AGainPasses",
       membench_runs(3, 5, 60, 1),
       membench_runs(3, 5, 70, 1),
       {"--fail-on-regression"},
       0,
       check + " none\n"},
      // Half the rate, yet 4 runs a side cannot be significant over 6 tests: not a pass.
      {"TooFewRunsCannotPass",
       membench_runs(3, 4, 60, 1),
       membench_runs(3, 4, 30, 1),
       {"--fail-on-regression"},
       5,
       check + " none\n\nundecided (too few runs to decide after Holm over their program's "
               "tests):\n  membench with 3 ranks, \"Power of Memory Allocation.\" single phase, "
               "overall: A 4 runs, B 4 runs; a verdict needs 5 runs a side\n"},
      // Medians 100 against 95: a loss of exactly 5 % is not larger than 5 %.
      {"ALossOfTheMinEffectPasses",
       membench_runs(3, 5, 99.8, 0.1),
       membench_runs(3, 5, 94.8, 0.1),
       {"--fail-on-regression"},
       0,
       check + " none\n"},
      {"ALossLargerThanAGivenMinEffectFails",
       membench_runs(3, 5, 99.8, 0.1),
       membench_runs(3, 5, 94.8, 0.1),
       {"--fail-on-regression", "--min-effect", "4.5"},
       4,
       "regressions (B below A by more than 4.5 %, significant after Holm):\n  membench with 3 "
       "ranks, \"Power of Memory Allocation.\" single phase: B/A 0.95, 5 % lower, p 0.047619\n"},
      {"WithoutTheCheckALossExitsZero",
       membench_runs(3, 5, 60, 1),
       membench_runs(3, 5, 50, 1),
       {},
       0,
       "p 0.047619  A is better\n"},
      // Across rank counts the mean per worker is tested, and fails.
      {"ALossOfTheMeanAcrossRankCountsFails",
       membench_runs(2, 5, 60, 1),
       membench_runs(4, 5, 50, 1),
       {"--fail-on-regression"},
       4,
       "  membench, B with 4 ranks against A with 2 ranks, \"Power of Memory Allocation.\" mean: "
       "B/A 0.83871, 16.129 % lower, p 0.047619\n"},
  };
  return cases;
}

class BenchreportCompareRegressions : public ::testing::TestWithParam<RegressionCase> {};

// Runs the same comparison twice, with the options before A's files and then after B's, and holds
// the second to the output of the first.
TEST_P(BenchreportCompareRegressions, ExitStatusFourOnASignificantLossLargerThanTheMinEffect) {
  const RegressionCase& c = GetParam();
  TempDir dir;
  // The files are written once and both command lines name them, so a difference between the
  // outputs can come only from where the options stand.
  const std::vector<std::string> a = write_runs(dir, "a", c.a), b = write_runs(dir, "b", c.b);
  const JobResult before = run_benchreport(
      concat(concat(concat(concat({"compare"}, c.options), a), {"--"}), b), dir.path());
  EXPECT_EQ(before.exit_status, c.exit_status) << before.err;
  EXPECT_EQ(before.err, "");
  EXPECT_NE(before.out.find(c.out), std::string::npos) << before.out;
  // Ties the heading to the options in both directions: it must be there with the check and must
  // be absent without it.
  EXPECT_EQ(before.out.find("regressions (") != std::string::npos, !c.options.empty())
      << before.out;
  const JobResult among_b = run_benchreport(
      concat(concat(concat({"compare"}, a), {"--"}), concat(b, c.options)), dir.path());
  EXPECT_EQ(among_b.exit_status, c.exit_status) << among_b.err;
  // Compares the whole output, which also carries the checks made on the first run over to the
  // second.
  EXPECT_EQ(among_b.out, before.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchreportCompareRegressions,
                         ::testing::ValuesIn(regression_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportCompareRegressions, JsonListsEachRegressionWithItsPair) {
  TempDir dir;
  // Medians 62 against 52 are a loss of 16.129 %, above the 10 % asked for here, so each tested
  // series is listed.
  const JobResult r = run_benchreport(
      concat(concat(concat({"compare", "--json", "--fail-on-regression", "--min-effect", "10"},
                           write_runs(dir, "a", membench_runs(3, 5, 60, 1))),
                    {"--"}),
             write_runs(dir, "b", membench_runs(3, 5, 50, 1))),
      dir.path());
  ASSERT_EQ(r.exit_status, 4) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // JSON gives the threshold as a fraction, where the option takes a per cent.
  EXPECT_EQ(doc["min_effect"], 0.1);
  // Two tested series in each of three workloads.
  ASSERT_EQ(doc["regressions"].size(), 6u);
  const auto& first = doc["regressions"][0];
  EXPECT_EQ(first["program"], "membench");
  EXPECT_EQ(first["ranks_a"], 3);
  EXPECT_EQ(first["ranks_b"], 3);
  EXPECT_EQ(first["title"], "Power of Memory Allocation.");
  EXPECT_EQ(first["name"], "single phase");
  // Exact equality holds only if the ratio reaches JSON with all its digits; the text's 0.83871
  // would fail. The scale does not matter, since 52e6 / 62e6 rounds to the same double.
  EXPECT_EQ(first["ratio"], 52.0 / 62);
  // This is the p after Holm, 6 * 2/252 = 12/252, unlike the p_unadjusted of a series.
  EXPECT_NEAR(first["p"].get<double>(), 12.0 / 252, 1e-12);
  EXPECT_EQ(doc["regressions"][1]["name"], "overall");

  // Reuses the first two files of each side, still in the directory from the call above. Without
  // the check the key must be absent altogether, not an empty list, so that a reader can tell "not
  // checked" from "nothing found".
  const JobResult unchecked = run_benchreport(
      concat(concat({"compare", "--json", "a0.txt", "a1.txt"}, {"--"}), {"b0.txt", "b1.txt"}),
      dir.path());
  ASSERT_EQ(unchecked.exit_status, 0) << unchecked.err;
  EXPECT_FALSE(nlohmann::json::parse(unchecked.out).contains("regressions"));
}

// Runs of procbench with 4 ranks whose every figure took seconds + step * i in run i.
std::vector<std::string> procbench_runs(int count, double seconds, double step) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(synthetic_result_file(
        procbench, 4, [=](int, int) { return seconds + step * i; }, node_of_rank));
  return texts;
}

// The gate cannot pass on runs that cannot decide: 3 runs a side of procbench (7 tests) reach
// at best 7 * 2/20, far above 5 %, whatever their rates.
TEST(BenchreportCompareGate, TooFewRunsToDecideExitFiveNeverZero) {
  TempDir dir;
  const std::vector<std::string> a = write_runs(dir, "a", procbench_runs(3, 1, 0.01)),
                                 slower = write_runs(dir, "slow", procbench_runs(3, 2, 0.01)),
                                 // Runs of their own, as near to A's as six digits tell.
      same = write_runs(dir, "same", procbench_runs(3, 1.001, 0.01));
  for (const auto* b : {&slower, &same}) {
    const std::vector<std::string> args = concat(concat(a, {"--"}), *b);
    const JobResult r =
        run_benchreport(concat({"compare", "--fail-on-regression"}, args), dir.path());
    EXPECT_EQ(r.exit_status, 5) << r.err << r.out;
    // 7 * 2/C(2n, n) is below 5 % first at n = 6: 7 * 2/924 = 0.015.
    expect_holds(r.out,
                 {"regressions (B below A by more than 5 %, significant after Holm): none\n"
                  "\nundecided (too few runs to decide after Holm over their program's "
                  "tests):\n",
                  "  procbench with 4 ranks, \"Effective Frequency.\" overall: A 3 runs, B 3 "
                  "runs; a verdict needs 6 runs a side\n",
                  "  procbench with 4 ranks, \"Logic Streaming.\" single phase, overall: A 3 "
                  "runs, B 3 runs; a verdict needs 6 runs a side\n"});
    EXPECT_TRUE(r.out.ends_with("a verdict needs 6 runs a side\n")) << r.out;

    const JobResult j =
        run_benchreport(concat({"compare", "--json", "--fail-on-regression"}, args), dir.path());
    EXPECT_EQ(j.exit_status, 5) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    ASSERT_EQ(doc["undecided"].size(), 7u);
    EXPECT_EQ(doc["undecided"][0],
              nlohmann::json::parse(R"({"program": "procbench", "ranks_a": 4, "ranks_b": 4,
                "workload": "Effective Frequency.", "series": "overall", "runs_a": 3, "runs_b": 3,
                "runs_needed": 6})"));
    EXPECT_EQ(doc["pairs"][0]["runs_needed"], 6);

    // Without the check compare only reports.
    const JobResult plain = run_benchreport(concat({"compare"}, args), dir.path());
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("undecided"), std::string::npos);
  }
}

// Each program is a Holm family of its own: membench's 6 tests, at 5 runs a side, decide beside
// procbench's 7, which at 3 runs a side cannot. A regression found still exits 4.
TEST(BenchreportCompareGate, ProgramsAreHolmFamiliesOfTheirOwnAndARegressionStillFails) {
  TempDir dir;
  const std::vector<std::string> a = concat(write_runs(dir, "ma", membench_runs(3, 5, 60, 1)),
                                            write_runs(dir, "pa", procbench_runs(3, 1, 0.01))),
                                 b = concat(write_runs(dir, "mb", membench_runs(3, 5, 50, 1)),
                                            write_runs(dir, "pb", procbench_runs(3, 1.001, 0.01)));
  const std::vector<std::string> args = concat(concat(a, {"--"}), b);
  const JobResult r =
      run_benchreport(concat({"compare", "--fail-on-regression"}, args), dir.path());
  EXPECT_EQ(r.exit_status, 4) << r.err;
  expect_holds(r.out,
               {"membench with 3 ranks: B (5 runs) against A (5 runs), medians; higher rates are "
                "better; Mann-Whitney U, p Holm-adjusted over 6 tests\n",
                "procbench with 4 ranks: B (3 runs) against A (3 runs), medians; higher rates are "
                "better; Mann-Whitney U, p Holm-adjusted over 7 tests\n",
                // Over 13 tests 5 a side would be too few: 13 * 2/252 = 0.10.
                "p 0.047619  A is better\n",
                "  membench with 3 ranks, \"Power of Memory Allocation.\" single phase: B/A "
                "0.83871, 16.129 % lower, p 0.047619\n",
                "  procbench with 4 ranks, \"Float Streaming.\" single phase, overall: A 3 runs, B "
                "3 runs; a verdict needs 6 runs a side\n"});
  EXPECT_EQ(r.out.find("membench with 3 ranks, \"Power of Memory Allocation.\" single phase, "),
            std::string::npos);

  const JobResult j =
      run_benchreport(concat({"compare", "--json", "--fail-on-regression"}, args), dir.path());
  EXPECT_EQ(j.exit_status, 4) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["tests"], 13);
  ASSERT_EQ(doc["pairs"].size(), 2u);
  EXPECT_EQ(doc["pairs"][0]["tests"], 6);
  EXPECT_EQ(doc["pairs"][0]["runs_needed"], 5);
  EXPECT_EQ(doc["pairs"][1]["tests"], 7);
  EXPECT_EQ(doc["regressions"].size(), 6u);
  EXPECT_EQ(doc["undecided"].size(), 7u);
}

// When several apply: 1, then 2, then a finding (3 or 4), then 5; none is 0.
TEST(BenchreportCompareGate, WhenSeveralApplyTheFirstInTheOrderIsTheStatus) {
  using benchreport::Outcome;
  const struct {
    Outcome outcome;
    int status;
  } table[] = {
      {{}, 0},
      {{.undecided = true}, 5},
      {{.regressed = true, .undecided = true}, 4},
      {{.flagged = true, .undecided = true}, 3},
      {{.input_failed = true, .regressed = true, .undecided = true}, 2},
      {{.input_failed = true, .output_failed = true, .flagged = true}, 1},
      {{.output_failed = true, .undecided = true}, 1},
  };
  for (const auto& row : table) EXPECT_EQ(benchreport::exit_status(row.outcome), row.status);

  // The command itself: 3 runs a side cannot decide (5), but a file left out says 2, and an
  // output that cannot be written 1.
  TempDir dir;
  const std::vector<std::string> a = write_runs(dir, "a", procbench_runs(3, 1, 0.01)),
                                 b = write_runs(dir, "b", procbench_runs(3, 1.001, 0.01));
  write(dir.path() + "/bad.txt", "not a result file\n");
  const std::vector<std::string> gate = {"compare", "--fail-on-regression", "--keep-going"};
  EXPECT_EQ(run_benchreport(concat(concat(concat(gate, a), {"--"}), b), dir.path()).exit_status, 5);
  const JobResult left_out =
      run_benchreport(concat(concat(concat(gate, a), {"--"}), concat(b, {"bad.txt"})), dir.path());
  EXPECT_EQ(left_out.exit_status, 2) << left_out.err;
  EXPECT_NE(left_out.out.find("undecided ("), std::string::npos);
  std::string line = "\"$0\" compare --fail-on-regression a0.txt a1.txt a2.txt -- b0.txt b1.txt ";
  line += "b2.txt > /dev/full";
  const JobResult full =
      run_job({"sh", "-c", line, built::benchreport},
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
  EXPECT_EQ(full.exit_status, 1) << full.err;
}

// Across rank counts only rank 0's single phase and the mean per worker compare, both tested; the
// overall rate grows with the workers and is left out.
TEST(BenchreportCompare, AcrossRankCountsComparesTheSinglePhaseAndTheMean) {
  TempDir dir;
  const std::vector<std::string> args =
      concat(concat(concat({"compare"}, write_runs(dir, "a", membench_runs(2, 5, 60, 1))), {"--"}),
             write_runs(dir, "b", membench_runs(4, 5, 70, 1)));
  const JobResult r = run_benchreport(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Two tests in each of three workloads.
  EXPECT_TRUE(r.out.starts_with(
      "membench: B with 4 ranks (5 runs) against A with 2 ranks (5 runs), medians; higher rates "
      "are better; across rank counts only rank 0's single phase and the mean per worker; "
      "Mann-Whitney U, p Holm-adjusted over 6 tests\n\nPower of Memory Allocation. (Millions "
      "Allocations/sec.)\n"
      "  single phase  A 62        (5)   B 72        (5)   B/A 1.16129   est. 1.16129 (95 % "
      "1.11111 to 1.21311)    p 0.047619  B is better\n"
      "  mean          A 62        (5)   B 72        (5)   B/A 1.16129   est. 1.16129 (95 % "
      "1.11111 to 1.21311)    p 0.047619  B is better\n"
      "\nLow speeds:"))
      << r.out;
  EXPECT_EQ(r.out.find("overall"), std::string::npos) << r.out;

  std::vector<std::string> json_args = args;
  json_args.insert(json_args.begin() + 1, "--json");
  const JobResult j = run_benchreport(json_args, dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["tests"], 6);
  const auto& pair = doc["pairs"][0];
  EXPECT_TRUE(pair["ranks"].is_null());
  EXPECT_EQ(pair["ranks_a"], 2);
  EXPECT_EQ(pair["ranks_b"], 4);
  const auto& mean = pair["workloads"][2]["series"][1];
  EXPECT_EQ(mean["name"], "mean");
  EXPECT_EQ(mean["verdict"], "B is better");
}

// A group without a partner of its rank count pairs with the other side's only group of its
// program; pairs follow A's groups, then B's.
TEST(BenchreportCompare, AGroupPairsWithTheOtherSidesOnlyGroupOfItsProgram) {
  TempDir dir;
  const std::vector<std::string> a =
      write_runs(dir, "a", concat(membench_runs(2, 5, 60, 1), membench_runs(4, 5, 60, 1)));
  const std::vector<std::string> b = write_runs(dir, "b", membench_runs(4, 5, 60.5, 1));
  const JobResult r =
      run_benchreport(concat(concat(concat({"compare", "--json"}, a), {"--"}), b), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["pairs"].size(), 2u);
  EXPECT_EQ(doc["pairs"][0]["ranks_a"], 2);
  EXPECT_EQ(doc["pairs"][0]["ranks_b"], 4);
  EXPECT_EQ(doc["pairs"][1]["ranks"], 4);
  // Two tests a workload across rank counts, two at equal ones, over three workloads.
  EXPECT_EQ(doc["tests"], 12);
  EXPECT_EQ(doc["pairs"][1]["workloads"][0]["series"][1]["name"], "overall");
}

// --names: the sides' own names in every line, the columns aligned to the longer name.
TEST(BenchreportCompare, NamesTheSidesInEveryLine) {
  TempDir dir;
  std::vector<RunFiles> a, b;
  RunSetUp bound;
  bound.cpus = [](int r) { return std::to_string(r); };
  for (int i = 0; i < 5; ++i) {
    a.push_back(membench_run_files(3, [=](int, int) { return 60.0 + i; }));
    b.push_back(membench_run_files(
        3, [=](int, int) { return 50.0 + i; }, bound));
  }
  const std::vector<std::string> args =
      concat(concat(concat({"compare", "--names", "base,candidate", "--fail-on-regression"},
                           write_runs_with_records(dir, "a", a)),
                    {"--"}),
             write_runs_with_records(dir, "b", b));
  const JobResult r = run_benchreport(args, dir.path());
  ASSERT_EQ(r.exit_status, 4) << r.err;
  expect_holds(
      r.out,
      {"membench with 3 ranks: candidate (5 runs) against base (5 runs), medians; higher rates are "
       "better;",
       "set-ups differ: binding: base ranks unbound; candidate one CPU each\n",
       "base: ranks unbound in 5 of 5 runs, free to move between their host's CPUs\n",
       "  single phase  base      62        (5)   candidate 52        (5)   candidate/base 0.83871 "
       "  est. 0.83871 (95 % 0.796875 to 0.883333)  p 0.047619  base is better\n",
       "  mean          base      62        (5)   candidate 52        (5)   candidate/base "
       "0.83871\n",
       "regressions (candidate below base by more than 5 %, significant after Holm):\n"});
  // No line names a side A or B.
  EXPECT_FALSE(std::regex_search(r.out, std::regex("(^|[^A-Za-z])[AB]($|[^A-Za-z])"))) << r.out;

  std::vector<std::string> json_args = args;
  json_args.insert(json_args.begin() + 1, "--json");
  const JobResult j = run_benchreport(json_args, dir.path());
  ASSERT_EQ(j.exit_status, 4) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["names"], nlohmann::json::parse(R"({"a": "base", "b": "candidate"})"));
  // JSON's verdicts stay "A is better", "B is better", whatever the names.
  EXPECT_EQ(doc["pairs"][0]["workloads"][0]["series"][0]["verdict"], "A is better");
}

// compare names what differs between the sides' set-ups before its verdicts, and whose ranks
// were unbound or shared CPUs, in text and JSON.
struct SetUpCase {
  const char* name;
  std::optional<RunSetUp> a, b;  // none: no records on that side
  std::vector<std::string> out;
  // Compared as a whole list, so an aspect too many or in another order fails too. Empty also
  // means that the text may not say "set-ups differ".
  std::vector<std::string> differing;  // the aspects JSON names, in order
  std::size_t a_without_record = 0;    // A's first runs without their record
  // Which host each rank runs on. It matters for shared CPUs, because equal CPU numbers on two
  // hosts are different CPUs.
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
  // The version text spans two lines. The report must print the line break as a visible \n, so
  // that the difference stays on one line.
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
      // A build of other counts does other work: its records say so.
      {"OtherIterations",
       RunSetUp{},
       [] {
         RunSetUp reduced;
         reduced.iterations = 65536;
         return reduced;
       }(),
       {"set-ups differ: iterations: A 16777216 each; B 65536 each\n"},
       {"iterations"}},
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

// Writes the files itself, one by one, because a case may leave out some records, and then checks
// the text and the JSON of the same comparison.
TEST_P(BenchreportCompareSetUps, NamesEachDifferenceBeforeTheVerdicts) {
  const SetUpCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args{"compare"};
  for (int i = 0; i < 5; ++i) {
    // A side without records still needs its text files, so value_or supplies a default set-up;
    // the record made from it is then not written.
    const RunFiles a = membench_run_files(
        3, [=](int, int) { return 60.0 + i; }, c.a.value_or(RunSetUp{}), c.hosts);
    const RunFiles b = membench_run_files(
        3, [=](int, int) { return 70.0 + i; }, c.b.value_or(RunSetUp{}), c.hosts);
    write(dir.path() + "/a" + std::to_string(i) + ".txt", a.text);
    // The record lies beside the text under the same name with .json. With a_without_record at 2,
    // a0 and a1 stay without one and a2 to a4 have theirs.
    if (c.a && static_cast<std::size_t>(i) >= c.a_without_record)
      write(dir.path() + "/a" + std::to_string(i) + ".json", a.record);
    write(dir.path() + "/b" + std::to_string(i) + ".txt", b.text);
    if (c.b) write(dir.path() + "/b" + std::to_string(i) + ".json", b.record);
    // Inserting at 1 + i keeps A's files in order ahead of B's: after two rounds args holds
    // compare, a0, a1, b0, b1.
    args.insert(args.begin() + 1 + i, "a" + std::to_string(i) + ".txt");
    args.push_back("b" + std::to_string(i) + ".txt");
  }
  // Index 6 is just past compare and A's five files. The number is tied to the five rounds of the
  // loop and must change with them.
  args.insert(args.begin() + 6, "--");
  const JobResult r = run_benchreport(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The first workload's title marks where the verdicts begin. A line that is not found yields
  // npos, the largest value, so the comparison below fails for a missing line as well as for one
  // that comes too late.
  const std::size_t verdicts = r.out.find("\nPower of Memory Allocation.");
  for (const std::string& line : c.out) EXPECT_LT(r.out.find(line), verdicts) << line << r.out;
  EXPECT_NE(r.out.find("B is better"), std::string::npos);
  if (c.differing.empty()) {
    EXPECT_EQ(r.out.find("set-ups differ"), std::string::npos) << r.out;
  }

  args.insert(args.begin() + 1, "--json");
  const JobResult j = run_benchreport(args, dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  // Takes a copy on purpose of lifetime: the parsed document is a temporary that is gone after
  // this statement, so a reference into it would dangle.
  const auto set_ups = nlohmann::json::parse(j.out)["pairs"][0]["set_ups"];
  std::vector<std::string> differing;
  for (const auto& d : set_ups["differences"]) differing.push_back(d["aspect"]);
  EXPECT_EQ(differing, c.differing);
  // A side wholly without records counts its five runs; otherwise the number is that of the
  // records left out.
  EXPECT_EQ(set_ups["a"]["runs_without_record"], c.a ? c.a_without_record : 5u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchreportCompareSetUps, ::testing::ValuesIn(set_up_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportCompareSetUps, JsonHoldsEachSidesValues) {
  TempDir dir;
  // Two runs a side are too few for a verdict, but the set-ups are compared without regard to
  // that.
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
  // Counts runs, not ranks: two runs of three unbound ranks give 2.
  EXPECT_EQ(set_ups["a"]["runs_unbound"], 2);
  EXPECT_EQ(set_ups["b"]["runs_unbound"], 0);
  // Each value is a list, since the runs of one side may differ among themselves; runs that agree
  // leave one entry.
  EXPECT_EQ(set_ups["b"]["cpu_model"], nlohmann::json::parse(R"(["Virtual CPU 2.4GHz"])"));
  EXPECT_EQ(set_ups["b"]["compiler"], nlohmann::json::parse(R"(["GNU 12.2.0"])"));
}

// Known answers: wholly apart samples have p = 2 / C(n + m, n); equal samples p = 1.
TEST(MannWhitney, RankSumTestAndHolmGiveTheKnownAnswers) {
  using benchreport::mann_whitney_p;
  // The exact p is the share of ways to split the ranks that lie at least as far apart as the
  // sample, in either direction: 2 of C(6, 3) = 20 here, and 2 of C(10, 5) = 252 below.
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {4, 5, 6}), 0.1, 1e-12);
  EXPECT_NEAR(mann_whitney_p({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}), 2.0 / 252, 1e-12);
  // The same samples with the sides swapped must give the same p, as the test is two-sided.
  EXPECT_NEAR(mann_whitney_p({6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}), 2.0 / 252, 1e-12);
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {1, 2, 3}), 1.0, 1e-12);
  // Ties take mid-ranks: three 1s against three 2s are as far apart as 3 values can be.
  EXPECT_NEAR(mann_whitney_p({1, 1, 1}, {2, 2, 2}), 0.1, 1e-12);
  // One value shared: A {1, 2, 3} against B {3, 4, 5}; of the 20 splits of ranks
  // 1, 2, 3.5, 3.5, 5, 6, the 4 with sums 6.5 or below or 14.5 or above are as far.
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {3, 4, 5}), 4.0 / 20, 1e-12);
  // Beyond 50 a side, the normal approximation: 60 against 60 wholly apart.
  std::vector<double> low(60), high(60);
  // The sides are 0 to 59 and 100 to 159. The rank sum then lies about 9.4 standard deviations
  // from its mean, for a p near 1e-21, so an upper bound is checked and not a value.
  for (int i = 0; i < 60; ++i) low[i] = i, high[i] = 100 + i;
  EXPECT_LT(mann_whitney_p(low, high), 1e-15);
  // The least p that two sizes can reach, 2 / C(8, 4) and 2 / C(12, 6). Over 6 tests the first
  // gives 0.17 and the second 0.013, which is why four runs a side cannot decide and six can.
  EXPECT_NEAR(benchreport::smallest_p(4, 4), 2.0 / 70, 1e-12);
  EXPECT_NEAR(benchreport::smallest_p(6, 6), 2.0 / 924, 1e-12);
  // In ascending order the values are multiplied by 3, 2 and 1: 0.03, 0.06 and 0.04. The last is
  // raised to the 0.06 before it, since an adjusted p may not fall below that of a smaller one.
  // The results come back in the order of the input, so index 1 belongs to 0.04.
  const std::vector<double> adjusted = benchreport::holm({0.01, 0.04, 0.03});
  EXPECT_NEAR(adjusted[0], 0.03, 1e-12);
  EXPECT_NEAR(adjusted[1], 0.06, 1e-12);
  EXPECT_NEAR(adjusted[2], 0.06, 1e-12);
}

// Known answers: the interval's rank k is one above the largest U that a two-sided 5 % test
// rejects (the printed tables' critical values); beyond 50 a side it is nm/2 + 1/2 - 1.96 sigma,
// rounded down, sigma = sqrt(nm(n + m + 1)/12).
TEST(MannWhitney, TheShiftEstimateAndItsIntervalGiveTheKnownAnswers) {
  using benchreport::interval_rank;
  const struct {
    std::size_t n, m, k;
  } ranks[] = {{3, 3, 0}, {2, 7, 0},  {2, 8, 1},  {4, 4, 1},    {4, 5, 2},     {5, 5, 3},
               {6, 6, 6}, {8, 8, 14}, {5, 10, 9}, {10, 10, 24}, {20, 20, 128}, {60, 60, 1427}};
  for (const auto& r : ranks) EXPECT_EQ(interval_rank(r.n, r.m), r.k) << r.n << " " << r.m;
  EXPECT_EQ(interval_rank(10, 5), interval_rank(5, 10));

  const struct {
    const char* name;
    std::vector<double> a, b;
    double estimate;
    std::optional<double> low, high;
  } shifts[] = {
      // The 9 differences -1 0 1 1 2 3 3 4 5; 3 a side have no 95 % interval.
      {"ThreeASide", {1, 2, 3}, {2, 4, 6}, 2, std::nullopt, std::nullopt},
      // Differences -2 once, -1 twice, 0 thrice, 1 four times, ..., 4 once; k = 1.
      {"FourASide", {0, 1, 2, 3}, {1, 2, 3, 4}, 1, -2, 4},
      // Differences -3 once, -2 twice, -1 thrice, 0 and 1 four times, ..., 4 once; k = 2.
      {"FourAndFive", {0, 1, 2, 3}, {0, 1, 2, 3, 4}, 0.5, -2, 3},
      // Differences 6 to 14 counted 1 2 3 4 5 4 3 2 1; k = 3.
      {"FiveASide", {0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}, 10, 7, 13},
  };
  for (const auto& c : shifts) {
    SCOPED_TRACE(c.name);
    const benchreport::ShiftEstimate s = benchreport::shift_estimate(c.a, c.b);
    EXPECT_EQ(s.estimate, c.estimate);
    EXPECT_EQ(s.low, c.low);
    EXPECT_EQ(s.high, c.high);
  }
}

// compare's rows carry B/A as the estimate and interval of the rates' logarithms: rates that are
// powers of two make every pairwise ratio one.
TEST(BenchreportCompare, EachTestedRowHasTheRatiosEstimateAndInterval) {
  TempDir dir;
  std::vector<std::string> a, b;
  for (int i = 0; i < 5; ++i) {
    // Rank 0 of A at 2^i, of B at 2^(i + 1): ratios 2^-3 to 2^5 counted 1 2 3 4 5 4 3 2 1;
    // k = 3. The workers keep A's runs apart from B's.
    a.push_back(
        membench_file(3, [=](int, int r) { return r == 0 ? std::ldexp(1.0, i) : 100.0 + i; }));
    b.push_back(
        membench_file(3, [=](int, int r) { return r == 0 ? std::ldexp(1.0, i + 1) : 200.0 + i; }));
  }
  const std::vector<std::string> args =
      concat(concat(write_runs(dir, "a", a), {"--"}), write_runs(dir, "b", b));
  const JobResult r = run_benchreport(concat({"compare", "--json"}, args), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  const auto& single = doc["pairs"][0]["workloads"][0]["series"][0];
  EXPECT_NEAR(single["ratio_estimate"].get<double>(), 2, 1e-9);
  EXPECT_NEAR(single["ratio_low"].get<double>(), 0.25, 1e-9);
  EXPECT_NEAR(single["ratio_high"].get<double>(), 16, 1e-9);

  // Three a side: no interval.
  const JobResult few = run_benchreport(
      {"compare", "--json", "a0.txt", "a1.txt", "a2.txt", "--", "b0.txt", "b1.txt", "b2.txt"},
      dir.path());
  ASSERT_EQ(few.exit_status, 0) << few.err;
  const auto few_doc = nlohmann::json::parse(few.out);
  const auto& row = few_doc["pairs"][0]["workloads"][0]["series"][0];
  EXPECT_NEAR(row["ratio_estimate"].get<double>(), 2, 1e-9);
  EXPECT_TRUE(row["ratio_low"].is_null());
  EXPECT_TRUE(row["ratio_high"].is_null());
  const JobResult text = run_benchreport(
      {"compare", "a0.txt", "a1.txt", "a2.txt", "--", "b0.txt", "b1.txt", "b2.txt"}, dir.path());
  expect_holds(text.out, {"B/A 2         est. 2 (no interval)"});
}

// The node health check: each host's ranks against their run's median worker.
TEST(BenchreportHosts, FlagsASlowHostWithExitStatusThree) {
  TempDir dir;
  // Six ranks on three hosts; node2's ranks 2 and 3 at 80 % of the others in two runs of three.
  const HostOfRank hosts = [](int r) { return "node" + std::to_string(r / 2 + 1); };
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i)
    texts.push_back(membench_file(
        6,
        [=](int, int r) { return r == 0                        ? 60.0 + i
                                 : (r == 2 || r == 3) && i < 2 ? 48.0
                                                               : 60.0; },
        hosts));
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
    // Holds an escape sequence that sets the title, the bell character that ends it, one that
    // clears the screen, and U+009B, which stands for ESC [ in a single character.
    return r == 2 ? std::string("evil\x1b]0;owned\x07\x1b[2J\xc2\x9b") : "node" + std::to_string(r);
  };
  // Rank 2 runs at half the median worker's rate, which makes it a straggler for summary and its
  // host a flagged one for hosts. Both reports thus have cause to print the name.
  const std::vector<std::string> runs =
      write_runs(dir, "run",
                 {membench_file(
                     4, [](int, int r) { return r == 2 ? 30.0 : 60.0; }, hosts)});
  for (const char* command : {"summary", "hosts"}) {
    // Adds the command's name to a failure's message, as both rounds share the same checks.
    SCOPED_TRACE(command);
    const JobResult r = run_benchreport(concat({command}, runs), dir.path());
    EXPECT_NE(r.out.find("evil\\x1b]0;owned\\x07\\x1b[2J\\u009b"), std::string::npos) << r.out;
    // The escaped form being there is not enough: a single raw copy elsewhere in the output would
    // still reach the terminal, so each control character is searched for by itself.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
  }
}

}  // namespace
