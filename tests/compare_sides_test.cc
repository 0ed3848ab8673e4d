// compare of more than two sides: each later side against the baseline or every pair, Holm over
// all of a program's tests, the geometric mean of a pair's ratios, the gate's exit statuses, and
// sides selected from the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "support/job_runner.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

// `count` runs of 3 ranks, every rate of run i at base + i.
std::vector<std::string> runs(int count, double base) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(membench_file(3, [=](int, int) { return base + i; }));
  return texts;
}

// compare over the sides, each written as <prefix>0.txt ...; "--" between them.
std::vector<std::string> sides_args(const TempDir& dir,
                                    const std::vector<std::pair<std::string, double>>& sides,
                                    int count = 6) {
  std::vector<std::string> args;
  for (const auto& [prefix, base] : sides) {
    if (!args.empty()) args.push_back("--");
    args = concat(args, write_runs(dir, prefix, runs(count, base)));
  }
  return args;
}

// The Hodges-Lehmann ratio of b's runs against a's: the median of every b_j / a_i, from their
// logarithms, as the test works it out by itself.
double hodges_lehmann(double base_a, double base_b, int count) {
  std::vector<double> logs;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) logs.push_back(std::log((base_b + j) / (base_a + i)));
  std::sort(logs.begin(), logs.end());
  const std::size_t n = logs.size();
  return std::exp(n % 2 ? logs[n / 2] : (logs[n / 2 - 1] + logs[n / 2]) / 2);
}

// 6 runs a side wholly apart: the exact p is 2/924. membench's 3 workloads give 6 tests a pair.
constexpr double p_apart = 2.0 / 924;

TEST(CompareSides, EachLaterSideAgainstTheBaselineWithHolmOverEveryPair) {
  TempDir dir;
  // B above A, C below it: two pairs, 12 tests, and Holm makes every p 12 * 2/924 = 0.025974.
  const auto args = sides_args(dir, {{"a", 60}, {"b", 70}, {"c", 50}});
  const JobResult r = run_benchreport(concat({"compare"}, args), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  expect_holds(r.out,
               {"membench with 3 ranks: B (6 runs) against A (6 runs), medians; higher rates are "
                "better; Mann-Whitney U, p Holm-adjusted over 12 tests\n",
                "membench with 3 ranks: C (6 runs) against A (6 runs), medians; higher rates are "
                "better; Mann-Whitney U, p Holm-adjusted over 12 tests\n",
                "  single phase  A 62.5      (6)   B 72.5      (6)   B/A 1.16",
                "p 0.025974  B is better\n", "p 0.025974  A is better\n"});
  EXPECT_EQ(r.out.find("C against B"), std::string::npos) << r.out;

  const JobResult j = run_benchreport(concat({"compare", "--json"}, args), dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["sides"], nlohmann::json({"A", "B", "C"}));
  EXPECT_EQ(doc["tests"], 12);
  ASSERT_EQ(doc["pairs"].size(), 2u);
  for (const auto& [at, b, verdict, base_b] :
       {std::tuple{0, "B", "B is better", 70.0}, std::tuple{1, "C", "A is better", 50.0}}) {
    const auto& pair = doc["pairs"][at];
    EXPECT_EQ(pair["a"], "A");
    EXPECT_EQ(pair["b"], b);
    EXPECT_EQ(pair["tests"], 12);
    for (const auto& w : pair["workloads"])
      for (const auto& s : w["series"]) {
        if (!s.contains("p")) continue;
        EXPECT_EQ(s["verdict"], verdict) << s;
        EXPECT_NEAR(s["p"].get<double>(), 12 * p_apart, 1e-12);
      }
    // Every workload has the same rates, so the mean of their ratios is the one ratio.
    const auto& mean = pair["geometric_mean"];
    EXPECT_EQ(mean["series"], "overall");
    EXPECT_EQ(mean["workloads"], 3);
    EXPECT_NEAR(mean["ratio_estimate"].get<double>(), hodges_lehmann(60, base_b, 6), 1e-9);
  }
}

TEST(CompareSides, AGeometricMeanRowPerSideOverTheWorkloadsItCovers) {
  TempDir dir;
  // up's workload w runs at 70 + 10 w + i; down's third workload has no finite rate.
  std::vector<std::string> up, down;
  for (int i = 0; i < 6; ++i) {
    up.push_back(membench_file(3, [=](int w, int) { return 70.0 + 10 * w + i; }));
    down.push_back(membench_file(3, [=](int w, int) { return w == 2 ? INFINITY : 50.0 + i; }));
  }
  const auto args = concat(
      concat(concat(concat(write_runs(dir, "a", runs(6, 60)), {"--"}), write_runs(dir, "b", up)),
             {"--"}),
      write_runs(dir, "c", down));
  const JobResult r =
      run_benchreport(concat({"compare", "--names", "base,up,down"}, args), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto six_digits = [](double v) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.6g", v);
    return std::string(digits);
  };
  const double up_mean =
      std::cbrt(hodges_lehmann(60, 70, 6) * hodges_lehmann(60, 80, 6) * hodges_lehmann(60, 90, 6));
  expect_holds(r.out, {"geometric mean of up/base over 3 workloads (overall): est. " +
                           six_digits(up_mean) + "\n",
                       "geometric mean of down/base over 2 of 3 workloads (overall): est. " +
                           six_digits(hodges_lehmann(60, 50, 6)) + "\n",
                       "p 0.025974  up is better\n", "p 0.025974  base is better\n"});
}

TEST(CompareSides, AllPairsAddsTheLaterSidesAgainstEachOther) {
  TempDir dir;
  // Three pairs, 18 tests: Holm gives 18 * 2/924 = 0.038961, still below 5 %.
  const auto args = sides_args(dir, {{"a", 60}, {"b", 70}, {"c", 80}});
  const JobResult r =
      run_benchreport(concat({"compare", "--all-pairs", "--json"}, args), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["tests"], 18);
  ASSERT_EQ(doc["pairs"].size(), 3u);
  const std::pair<const char*, const char*> expected[] = {{"A", "B"}, {"A", "C"}, {"B", "C"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(doc["pairs"][i]["a"], expected[i].first);
    EXPECT_EQ(doc["pairs"][i]["b"], expected[i].second);
    const auto& single = doc["pairs"][i]["workloads"][0]["series"][0];
    EXPECT_EQ(single["verdict"], "B is better");
    EXPECT_NEAR(single["p"].get<double>(), 18 * p_apart, 1e-12);
  }
}

// The gate judges the later sides against the baseline: 4 on a loss there, 5 when a verdict
// there is too few runs to decide, and a loss between two later sides fails nothing.
TEST(CompareSides, TheGateJudgesEachLaterSideAgainstTheBaseline) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, double>> sides;
    int runs;
    std::vector<std::string> options;
    int exit_status;
  };
  const Case cases[] = {
      {"a later side below the baseline", {{"a", 60}, {"b", 70}, {"c", 50}}, 6, {}, 4},
      {"every later side above", {{"a", 60}, {"b", 70}, {"c", 80}}, 6, {}, 0},
      // C below B is reported but is not a regression against A.
      {"a loss between later sides", {{"a", 60}, {"b", 80}, {"c", 70}}, 6, {"--all-pairs"}, 0},
      // 5 runs a side wholly apart: 12 * 2/252 is above 5 %, so no verdict can be reached.
      {"too few runs for 12 tests", {{"a", 60}, {"b", 70}, {"c", 80}}, 5, {}, 5},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const JobResult r =
        run_benchreport(concat(concat({"compare", "--fail-on-regression"}, c.options),
                               sides_args(dir, c.sides, c.runs)),
                        dir.path());
    EXPECT_EQ(r.exit_status, c.exit_status) << c.name << "\n" << r.out << r.err;
  }
}

TEST(CompareSides, RefusesWhatCannotWork) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--names", "x,y"}, "--names \"x,y\": give 3 names apart by commas"},
      {{"--names", "x,y,x"}, "each side needs a name of its own"},
      {{"--names", "x,,z"}, "a name is empty"},
  };
  TempDir dir;
  const auto args = sides_args(dir, {{"a", 60}, {"b", 70}, {"c", 80}});
  for (const auto& [options, message] : cases) {
    const JobResult r = run_benchreport(concat(concat({"compare"}, options), args), dir.path());
    EXPECT_EQ(r.exit_status, 2) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  const JobResult empty = run_benchreport(
      concat(concat({"compare"}, write_runs(dir, "d", runs(6, 60))), {"--", "--", "c0.txt"}),
      dir.path());
  EXPECT_EQ(empty.exit_status, 2);
  EXPECT_NE(empty.err.find("no files after \"--\" number 1"), std::string::npos) << empty.err;
}

// The page shows each later side against the baseline, its geometric means, and in its overview
// the rows where a later side is below.
TEST(CompareSides, ThePageComparesEachLaterSide) {
  TempDir dir;
  const auto args = sides_args(dir, {{"a", 60}, {"b", 70}, {"c", 50}});
  const JobResult r =
      run_benchreport(concat(concat({"html"}, args), {"-o", "page.html"}), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string page = read_file(dir.path() + "/page.html");
  expect_holds(page,
               {"<h2>B, C against A</h2>", "<li class=\"ov-lower\">B or C is significantly below A",
                "<caption>C against A, membench, 3 against 3 ranks: Low speeds:",
                "<p class=\"cmp-mean\" data-a=\"A\" data-b=\"B\" data-program=\"membench\"",
                "membench with 3 ranks, C against A, Low speeds: overall: C/A 0.84"});
  // Only C is below A: B's rows are in the list of those above.
  const std::size_t lower = page.find("<li class=\"ov-lower\">"),
                    higher = page.find("<li class=\"ov-higher\">");
  ASSERT_NE(lower, std::string::npos);
  ASSERT_NE(higher, std::string::npos);
  const std::string lower_list = page.substr(lower, page.find("</li>\n", lower) - lower),
                    higher_list = page.substr(higher, page.find("</li>\n", higher) - higher);
  EXPECT_EQ(lower_list.find("B against A"), std::string::npos) << lower_list;
  EXPECT_NE(higher_list.find("B against A, Low speeds: overall: B/A 1.16"), std::string::npos)
      << higher_list;
}

// html takes the sides as compare does: --names, --all-pairs, and a side from the history, which
// the page may not be written over.
TEST(CompareSides, ThePageTakesTheSidesAsCompareDoes) {
  TempDir dir;
  const std::string db = dir.path() + "/h.sqlite";
  ASSERT_EQ(
      run_benchreport(concat({"record", "--db", db}, write_runs(dir, "c", runs(6, 50))), dir.path())
          .exit_status,
      0);
  const auto args = concat(sides_args(dir, {{"a", 60}, {"b", 70}}), {"--", "db:" + db + "?last=6"});
  const JobResult r = run_benchreport(
      concat(concat({"html", "--names", "base,up,down", "--all-pairs"}, args), {"-o", "page.html"}),
      dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string page = read_file(dir.path() + "/page.html");
  // down's 6 runs at 50 to 55 against base's at 60 to 65: every down/base ratio as the test
  // works it out; and down against up, the pair only --all-pairs adds.
  char down_base[64];
  std::snprintf(down_base, sizeof down_base,
                "down against base, Low speeds: overall: down/base %.2f",
                hodges_lehmann(60, 50, 6));
  expect_holds(page, {"<h2>up, down against base</h2>", down_base,
                      "<caption>down against up, membench, 3 against 3 ranks: Low speeds:"});
  EXPECT_EQ(page.find("against A"), std::string::npos);

  const JobResult over_db = run_benchreport(concat(concat({"html"}, args), {"-o", db}), dir.path());
  EXPECT_NE(over_db.exit_status, 0);
  EXPECT_EQ(run_benchreport({"history", "--db", db}, dir.path()).exit_status, 0);
  const JobResult names = run_benchreport(
      concat(concat({"html", "--names", "base,up"}, args), {"-o", "p.html"}), dir.path());
  EXPECT_EQ(names.exit_status, 2);
}

// A side from the history: the latest runs recorded, beside files, and each filter checked.
TEST(CompareSides, ASideSelectedFromTheHistory) {
  TempDir dir;
  const std::string db = dir.path() + "/h.sqlite";
  // Recorded in this order and without a start: the latest 6 are the runs at 70 to 75.
  const auto old_runs = write_runs(dir, "old", runs(6, 60)),
             new_runs = write_runs(dir, "new", runs(6, 70));
  ASSERT_EQ(run_benchreport(concat({"record", "--db", db}, concat(old_runs, new_runs)), dir.path())
                .exit_status,
            0);
  const auto base = write_runs(dir, "a", runs(6, 60));
  const JobResult r = run_benchreport(
      concat(concat({"compare"}, base), {"--", "db:" + db + "?program=membench&last=6"}),
      dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  expect_holds(r.out, {"B (6 runs) against A (6 runs)", "p 0.012987  B is better\n"});

  // One workload only: 2 tests, each p 2 * 2/924.
  const JobResult one = run_benchreport(
      concat(concat({"compare"}, base), {"--", "db:" + db + "?last=6&workload=low speeds"}),
      dir.path());
  ASSERT_EQ(one.exit_status, 0) << one.err;
  expect_holds(one.out, {"Holm-adjusted over 2 tests\n", "p 0.004329  B is better\n"});

  const std::pair<std::string, const char*> refused[] = {
      {"db:" + db + "?programme=membench", "unknown key \"programme\""},
      {"db:" + db + "?last=0", "last=\"0\" is not a number of runs"},
      {"db:" + db + "?last=6x", "last=\"6x\" is not a number of runs"},
      {"db:" + db + "?since=yesterday", "since=\"yesterday\" is not a date"},
      {"db:" + db + "?program=hpl", "program=\"hpl\" is not procbench or membench"},
      {"db:" + db + "?last=2&last=3", "\"last\" is given twice"},
      {"db:" + db + "?host", "\"host\" is not key=value"},
      {"db:?last=2", "name the history's file after \"db:\""},
      {"db:" + db + "?host=nowhere", "holds no run that its filters select"},
      // The path is a file's, never SQL or a URI: a quote in it names a file that is not there.
      {"db:" + dir.path() + "/x'; DROP TABLE runs; --", "x'; DROP TABLE runs; --"},
  };
  for (const auto& [side, message] : refused) {
    const JobResult bad =
        run_benchreport(concat(concat({"compare"}, base), {"--", side}), dir.path());
    EXPECT_EQ(bad.exit_status, 2) << side;
    EXPECT_NE(bad.err.find(message), std::string::npos) << side << "\n" << bad.err;
  }
  // The history is as it was: the latest 6 still compare.
  EXPECT_EQ(
      run_benchreport(concat(concat({"compare"}, base), {"--", "db:" + db + "?last=6"}), dir.path())
          .exit_status,
      0);
}

}  // namespace
