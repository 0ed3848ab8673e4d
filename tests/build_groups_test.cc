// Runs are pooled only with runs of the same work and build: a reduced-count build's runs, whose
// rates are hundreds of times the shipped ones, are a group of their own in every command, and
// each group's heading names what tells it apart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "result_parser.h"
#include "run_groups.h"
#include "support/report_files.h"

using namespace test_support;
using nlohmann::json;

namespace {

constexpr std::int64_t reduced = 65536;
const std::string reduced_flags = "-DMEMBENCH_ITERATIONS=65536 -O2";

// Run n of a build whose every rate is `rate` million per second, a little apart run by run so
// that no two runs have the same content.
Rates rates_of(double rate, int n) {
  return [=](int, int rank) { return rate * (1 + 0.01 * n) * (rank == 2 ? 0.98 : 1); };
}

RunSetUp set_up_of(int n, std::optional<std::int64_t> iterations, const std::string& flags) {
  RunSetUp s;
  s.start = "2026-12-22T0" + std::to_string(n) + ":00:00+00:00";
  s.iterations = iterations;
  s.kernel_flags = flags;
  return s;
}

// Three runs of the shipped counts with kelvary-run/1 records, one without a record, and two of
// the reduced counts with kelvary-run/2 records, given mixed: rates of 12 against 3072.
std::vector<std::string> mixed_runs(const TempDir& dir) {
  std::vector<RunFiles> recorded;
  for (int n : {0, 1, 2})
    recorded.push_back(membench_run_files(3, rates_of(12, n), set_up_of(n, std::nullopt, "-O2")));
  recorded.insert(recorded.begin() + 1,
                  membench_run_files(3, rates_of(3072, 3), set_up_of(3, reduced, reduced_flags)));
  recorded.push_back(
      membench_run_files(3, rates_of(3072, 4), set_up_of(4, reduced, reduced_flags)));
  std::vector<std::string> names = write_runs_with_records(dir, "run", recorded);
  write(dir.path() + "/bare.txt", membench_file(3, rates_of(12, 5)));
  names.push_back("bare.txt");
  return names;
}

const std::string shipped_heading =
    "membench 2022.02.17 with 3 ranks, iterations 16777216 (shipped), kernel flags without "
    "-DMEMBENCH_ITERATIONS=65536 (1 run without a record)";
const std::string reduced_heading =
    "membench 2022.02.17 with 3 ranks, iterations 65536 (reduced), kernel flags "
    "-DMEMBENCH_ITERATIONS=65536";

// A group's build in JSON: its counts, its runs without a record, each workload's iterations.
void expect_build(const json& build, const char* counts, std::size_t without_record,
                  std::int64_t iterations) {
  EXPECT_EQ(build["counts"], counts) << build;
  EXPECT_EQ(build["runs_without_record"], without_record) << build;
  ASSERT_EQ(build["iterations"].size(), 3u) << build;
  for (const auto& [title, count] : build["iterations"].items()) EXPECT_EQ(count, iterations);
}

TEST(BuildGroups, SummaryNeverPoolsTheReducedCounts) {
  TempDir dir;
  const std::vector<std::string> names = mixed_runs(dir);
  const JobResult text = run_benchreport(concat({"summary"}, names), dir.path());
  ASSERT_EQ(text.exit_status, 0) << text.err;
  expect_holds(text.out,
               {"4 runs of " + shipped_heading + "\n", "2 runs of " + reduced_heading + "\n"});

  const JobResult r = run_benchreport(concat({"summary", "--json"}, names), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const json groups = json::parse(r.out)["groups"];
  ASSERT_EQ(groups.size(), 2u);
  // In the order of their first file: the shipped counts first.
  expect_build(groups[0]["build"], "shipped", 1, 16777216);
  expect_build(groups[1]["build"], "reduced", 0, reduced);
  EXPECT_EQ(groups[0]["build"]["kernel_flags"], "-O2");
  EXPECT_EQ(groups[1]["build"]["kernel_flags"], reduced_flags);
  EXPECT_EQ(groups[0]["runs"], 4);
  EXPECT_EQ(groups[1]["runs"], 2);
  // Rank 0's single phase: 12 million a second, 1 % more each run, in runs 0, 1, 2 and 5; 3072
  // million in runs 3 and 4.
  const json single_0 = groups[0]["workloads"][0]["series"][0];
  const json single_1 = groups[1]["workloads"][0]["series"][0];
  EXPECT_NEAR(single_0["median"].get<double>(), 12e6 * 1.015, 1e3);
  EXPECT_NEAR(single_0["max"].get<double>(), 12e6 * 1.05, 1e3);
  EXPECT_NEAR(single_1["median"].get<double>(), 3072e6 * 1.035, 1e5);
}

TEST(BuildGroups, HostsHistoryHtmlAndMetricsNeverPoolTheReducedCounts) {
  TempDir dir;
  const std::vector<std::string> names = mixed_runs(dir);

  const JobResult hosts = run_benchreport(concat({"hosts", "--json"}, names), dir.path());
  ASSERT_EQ(hosts.exit_status, 0) << hosts.err;
  const json programs = json::parse(hosts.out)["programs"];
  ASSERT_EQ(programs.size(), 2u);
  expect_build(programs[0]["build"], "shipped", 1, 16777216);
  expect_build(programs[1]["build"], "reduced", 0, reduced);
  EXPECT_EQ(programs[0]["runs"], 4);
  EXPECT_EQ(programs[1]["runs"], 2);
  const JobResult hosts_text = run_benchreport(concat({"hosts"}, names), dir.path());
  expect_holds(hosts_text.out, {"hosts in 2 runs of membench, iterations 65536 (reduced), "
                                "kernel flags -DMEMBENCH_ITERATIONS=65536, each rank's"});

  const JobResult recorded =
      run_benchreport(concat({"record", "--db", "h.sqlite"}, names), dir.path());
  ASSERT_EQ(recorded.exit_status, 0) << recorded.err;
  const JobResult history =
      run_benchreport({"history", "--db", "h.sqlite", "--json"}, dir.path());
  ASSERT_EQ(history.exit_status, 0) << history.err;
  const json groups = json::parse(history.out)["groups"];
  ASSERT_EQ(groups.size(), 2u);
  // In time order the bare run, of no start, comes first.
  expect_build(groups[0]["build"], "shipped", 1, 16777216);
  expect_build(groups[1]["build"], "reduced", 0, reduced);
  EXPECT_EQ(groups[0]["workloads"][0]["runs"].size(), 4u);
  EXPECT_EQ(groups[1]["workloads"][0]["runs"].size(), 2u);
  const JobResult history_text = run_benchreport({"history", "--db", "h.sqlite"}, dir.path());
  expect_holds(history_text.out, {shipped_heading + "\n", reduced_heading + "\n"});

  const JobResult html = run_benchreport(concat({"html", "-o", "-"}, names), dir.path());
  ASSERT_EQ(html.exit_status, 0) << html.err;
  expect_holds(html.out, {"<h2>" + shipped_heading + "</h2>", "<h2>" + reduced_heading + "</h2>",
                          "<h3>" + reduced_heading + ", 2 runs</h3>"});

  const JobResult metrics = run_benchreport(concat({"metrics"}, names), dir.path());
  ASSERT_EQ(metrics.exit_status, 0) << metrics.err;
  EXPECT_EQ(metrics.err, "");
  // The latest run of each build: run 2 of the shipped counts (02:00), run 4 of the reduced; the
  // label is what tells the builds apart.
  const std::string labels = "program=\"membench\",version=\"2022.02.17\",ranks=\"3\",build=\"";
  expect_holds(metrics.out,
               {"kelvary_run_start_timestamp_seconds{" + labels +
                    "iterations 16777216 (shipped), kernel flags without "
                    "-DMEMBENCH_ITERATIONS=65536\"} 1797904800\n",
                "kelvary_run_start_timestamp_seconds{" + labels +
                    "iterations 65536 (reduced), kernel flags -DMEMBENCH_ITERATIONS=65536\"} "
                    "1797912000\n"});
}

// Which runs pool, and what each group's heading then says, from runs read with their records.
struct PoolingCase {
  const char* name;
  // Each run: its iterations (none: a kelvary-run/1 record), its compiler, and whether it has a
  // record at all.
  struct Run {
    std::optional<std::int64_t> iterations = std::nullopt;
    std::string compiler = "GNU 12.2.0";
    bool recorded = true;
  };
  std::vector<Run> runs;
  std::vector<std::string> suffixes;  // each group's, in order
  std::vector<std::size_t> sizes;
};

void PrintTo(const PoolingCase& c, std::ostream* os) { *os << c.name; }

const PoolingCase pooling_cases[] = {
    {"WithoutRecordJoinsTheOneShippedBuild",
     {{}, {.recorded = false}, {}},
     {" (1 run without a record)"},
     {3}},
    {"WithoutRecordAloneBesideTwoShippedBuilds",
     {{}, {.compiler = "clang 16.0.6"}, {.recorded = false}},
     {", compiler GNU 12.2.0", ", compiler clang 16.0.6", ", no run record"},
     {1, 1, 1}},
    {"WithoutRecordAloneBesideOnlyReducedCounts",
     {{.iterations = reduced}, {.recorded = false}, {.recorded = false}},
     {", iterations 65536 (reduced)", ", iterations 16777216 (shipped), no run record"},
     {1, 2}},
    {"ReducedCountsAloneStillSayWhatTheyAre",
     {{.iterations = reduced}, {.iterations = reduced}},
     {", iterations 65536 (reduced)"},
     {2}},
    {"AnotherFormatOfTheShippedCountsPools",
     {{.iterations = 16777216}, {}},
     {""},
     {2}},
    {"NoRecordAtAllPools", {{.recorded = false}, {.recorded = false}}, {""}, {2}},
};

class Pooling : public ::testing::TestWithParam<PoolingCase> {};

TEST_P(Pooling, PoolsOnlyOneBuildAndNamesWhatDiffers) {
  const PoolingCase& c = GetParam();
  std::vector<benchreport::ResultFile> files;
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    RunSetUp set_up = set_up_of(int(i), c.runs[i].iterations, "-O2");
    set_up.compiler = c.runs[i].compiler;
    const RunFiles run = membench_run_files(3, rates_of(12, int(i)), set_up);
    const std::string name = "run" + std::to_string(i) + ".txt";
    files.push_back(c.runs[i].recorded
                        ? benchreport::parse_result_file(
                              name, run.text, benchreport::RecordInput{name + ".json", run.record})
                        : benchreport::parse_result_file(name, run.text));
  }
  std::vector<std::string> suffixes;
  std::vector<std::size_t> sizes;
  for (const benchreport::Group& g : benchreport::groups_of(files)) {
    suffixes.push_back(benchreport::build_suffix(g.build));
    sizes.push_back(g.files.size());
  }
  EXPECT_EQ(suffixes, c.suffixes);
  EXPECT_EQ(sizes, c.sizes);
  // compare pools each side whatever its builds, and names the set-ups that differ.
  EXPECT_EQ(benchreport::groups_of(files, benchreport::Grouping::any_build).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pooling, ::testing::ValuesIn(pooling_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
