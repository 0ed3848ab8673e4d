// benchreport metrics without the Prometheus components: the start of a run, which run is the
// latest, the format's escapes and numbers, the figures and flags of a run with awkward host
// names read back by the tests' own reader, and -o.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "metrics.h"
#include "prometheus_renderer.h"
#include "support/exposition_text.h"
#include "support/report_files.h"

using namespace test_support;
using benchreport::ResultFile;

namespace {

// A "Low speeds:" sample of the run: a rank's phase, or "" for no rank or host.
Series low_speeds_sample(const std::string& name, const std::map<std::string, std::string>& run,
                         const char* phase, const char* rank, const char* host) {
  Series s{name, run, "", 0};
  s.labels["workload"] = "Low speeds:";
  s.labels["phase"] = phase;
  if (*rank) s.labels["rank"] = rank;
  if (*host) s.labels["host"] = host;
  return s;
}

ResultFile with_record_start(const std::string& start) {
  ResultFile f;
  f.record.emplace();
  f.record->start_time = start;
  return f;
}

ResultFile with_name_start(const std::string& local, const std::string& zone) {
  ResultFile f;
  f.start_time = local;
  f.zone = zone;
  return f;
}

// Four ranks of membench: workers at 40, 40 and 20 million a second (the last on a host of its
// own at half the median worker), rank 0 at 30.
double rates_with_a_slow_rank(int, int rank) { return rank == 0 ? 30 : rank == 3 ? 20 : 40; }

}  // namespace

TEST(MetricsModel, RunStartFromTheRecordElseFromAFileNameWhoseZoneFixesTheOffset) {
  const struct {
    ResultFile file;
    std::optional<double> seconds;
  } cases[] = {
      {with_record_start("2026-12-22T01:00:00+00:00"), 1797901200},
      {with_record_start("2026-12-22T03:40:00+03:00"), 1797900000},
      {with_record_start("2026-12-22T00:40:00-05:30"), 1797919800},
      {with_record_start("2024-02-29T23:59:59+00:00"), 1709251199},
      {with_record_start("2026-02-30T00:00:00+00:00"), std::nullopt},
      {with_name_start("2026-12-22T01:00:00", "UTC"), 1797901200},
      {with_name_start("2026-12-22T01:00:00", "GMT"), 1797901200},
      {with_name_start("2026-12-22T03:40:00", "+03"), 1797900000},
      {with_name_start("2026-12-22T00:40:00", "-0530"), 1797919800},
      {with_name_start("2026-12-22T01:00:00", "CET"), std::nullopt},
      {with_name_start("2026-12-22T01:00:00", "+3"), std::nullopt},
      {ResultFile{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string told = c.file.record
                                 ? c.file.record->start_time
                                 : c.file.start_time.value_or("") + " " + c.file.zone.value_or("");
    EXPECT_EQ(benchreport::run_start_seconds(c.file), c.seconds) << told;
  }
  // The record is the run's own word on its start, over the name's.
  ResultFile both = with_record_start("2026-12-22T03:40:00+03:00");
  both.start_time = "2026-12-22T09:00:00";
  both.zone = "UTC";
  EXPECT_EQ(benchreport::run_start_seconds(both), 1797900000);
}

TEST(MetricsModel, LatestRunPerProgramVersionAndRankCount) {
  const auto run = [](const char* path, const char* program, const char* version, int ranks,
                      const char* start) {
    ResultFile f = *start ? with_record_start(start) : ResultFile{};
    f.path = path;
    f.program = program;
    f.version = version;
    f.ranks = ranks;
    return f;
  };
  const std::vector<ResultFile> files = {
      run("a", "membench", "1", 2, "2026-12-22T02:00:00+00:00"),
      run("b", "membench", "1", 2, "2026-12-22T03:00:00+02:00"),  // 01:00 UTC: older
      run("c", "membench", "1", 3, ""),
      run("d", "membench", "1", 3, "2026-12-20T00:00:00+00:00"),  // a start beats none
      run("e", "membench", "1", 3, ""),
      run("f", "membench", "2", 2, "2026-12-22T02:00:00+00:00"),
      run("g", "procbench", "1", 2, "2026-12-22T02:00:00+00:00"),
      run("h", "procbench", "1", 2, "2026-12-22T04:00:00+02:00"),  // the same second: later wins
      run("i", "procbench", "1", 5, ""),
      run("j", "procbench", "1", 5, ""),  // neither has a start: the later given wins
  };
  std::vector<std::string> chosen;
  for (const ResultFile* f : benchreport::latest_runs(files)) chosen.push_back(f->path);
  EXPECT_EQ(chosen, (std::vector<std::string>{"a", "d", "f", "h", "j"}));
}

TEST(PrometheusText, LabelValuesAndNumbers) {
  const std::pair<const char*, const char*> labels[] = {
      {"node1", "node1"},
      {R"(a\b)", R"(a\\b)"},
      {R"(say "hi")", R"(say \"hi\")"},
      {"two\nlines", R"(two\nlines)"},
      {"tab\there", "tab\there"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {R"(\n)", R"(\\n)"},
  };
  for (const auto& [value, text] : labels)
    EXPECT_EQ(benchreport::prometheus_label_value(value), text) << value;
  const std::pair<double, const char*> numbers[] = {
      {0, "0"},
      {1.0 / 3, "0.3333333333333333"},
      {5456010000, "5456010000"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {-2.5, "-2.5"},
      {std::nan(""), "NaN"},
      {HUGE_VAL, "+Inf"},
      {-HUGE_VAL, "-Inf"},
  };
  for (const auto& [value, text] : numbers) EXPECT_EQ(benchreport::prometheus_number(value), text);
}

// Host names with quotes, backslashes, a newline and a byte that is not UTF-8: each label reads
// back as the UTF-8 JSON would show, every figure is the file's, the slow host is flagged.
TEST(MetricsOutput, AwkwardHostNamesReadBackWithTheirFigures) {
  // A result file's lines cannot hold a newline, its name can: rank 0's host.
  const std::vector<std::string> hosts = {"rank \"0\"\nhead", R"(back\slash)", "node2",
                                          "latin1 caf\xe9"};
  const TempDir dir;
  // Rank 0's host from the file's name, as membench names it.
  const std::string name = synthetic_file_name(membench, hosts[0]);
  write(dir.path() + "/" + name,
        membench_file(4, rates_with_a_slow_rank, [&](int rank) { return hosts[rank]; }));
  // One run judged alone, as a site with one run would ask.
  const JobResult r = run_benchreport({"metrics", "--min-runs", "1", name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Exposition e = read_exposition(r.out);
  EXPECT_EQ(e.problems, std::vector<std::string>{}) << r.out;
  for (const auto& [family, type] : e.type) {
    EXPECT_TRUE(family.starts_with("kelvary_")) << family;
    EXPECT_EQ(type, "gauge") << family;
  }
  const std::map<std::string, double> v = e.values();
  // The series of the run's "Low speeds:" with these labels (unescaped, UTF-8), "" for none.
  const struct {
    const char *name, *phase, *rank, *host;
    double value;
  } want[] = {
      {"kelvary_rate_per_second", "worker", "3", "latin1 caf\xc3\xa9", 20e6},
      {"kelvary_rate_per_second", "single_phase", "0", "rank \"0\"\nhead", 30e6},
      {"kelvary_rate_per_second", "overall", "", "", 100e6},
      {"kelvary_rate_per_second", "mean", "", "", 33.3333e6},  // as printed
      {"kelvary_host_relative_rate_ratio", "worker", "", R"(back\slash)", 1},
      {"kelvary_host_flagged", "worker", "", "node2", 0},
      {"kelvary_host_relative_rate_ratio", "single_phase", "", "rank \"0\"\nhead", 0.75},
      {"kelvary_host_flagged", "single_phase", "", "rank \"0\"\nhead", 1},
      {"kelvary_host_relative_rate_ratio", "worker", "", "latin1 caf\xc3\xa9", 0.5},
      {"kelvary_host_flagged", "worker", "", "latin1 caf\xc3\xa9", 1},
  };
  const std::map<std::string, std::string> run = {
      {"program", "membench"}, {"version", "2022.02.17"}, {"ranks", "4"}};
  for (const auto& w : want) {
    const Series s = low_speeds_sample(w.name, run, w.phase, w.rank, w.host);
    const auto it = v.find(key(s));
    ASSERT_NE(it, v.end()) << "no " << key(s) << " in\n" << r.out;
    EXPECT_DOUBLE_EQ(it->second, w.value) << key(s);
  }
  EXPECT_EQ(v.at(key({"kelvary_run_start_timestamp_seconds", run, "", 0})), 1797901200);
  EXPECT_EQ(v.at(key({"kelvary_host_judged_runs", run, "", 0})), 1);
}

// The files print bandwidth in MiB a second: the fixture's printed MB/sec times 1,048,576.
TEST(MetricsOutput, BandwidthIsTheFilesMibPerSecondInBytes) {
  const TempDir dir;
  write(dir.path() + "/run.txt", report_fixture("membench-3-ranks.txt"));
  const JobResult r = run_benchreport({"metrics", "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::map<std::string, double> v = read_exposition(r.out).values();
  const std::map<std::string, std::string> run = {
      {"program", "membench"}, {"version", "2022.02.17"}, {"ranks", "3"}};
  const struct {
    const char *phase, *rank, *host;
    double mib_per_second;  // as the fixture prints it for "Low speeds:"
  } want[] = {{"worker", "1", "node two", 798.005}, {"overall", "", "", 1594.02}};
  for (const auto& w : want) {
    const Series s =
        low_speeds_sample("kelvary_bandwidth_bytes_per_second", run, w.phase, w.rank, w.host);
    const auto it = v.find(key(s));
    ASSERT_NE(it, v.end()) << "no " << key(s) << " in\n" << r.out;
    EXPECT_DOUBLE_EQ(it->second, w.mib_per_second * 1048576) << key(s);
  }
}

// kelvary_host_flagged follows benchreport hosts over the group's latest runs (5 by default, at
// least 3), so that one slow run flags no host and an alert does not flap.
TEST(MetricsOutput, AHostIsFlaggedAsHostsJudgesTheLatestRuns) {
  // The runs of one group, oldest first: whether rank 3 (alone on node3) is at half the median
  // worker in each.
  const struct {
    const char* name;
    std::vector<bool> slow;
    std::vector<std::string> options;
    double flagged, judged;
  } cases[] = {
      {"the latest run alone slow", {false, false, false, false, true}, {}, 0, 5},
      {"three of five slow", {false, false, true, true, true}, {}, 1, 5},
      {"slow only before the latest five", {true, true, true, false, false, false, false, false},
       {}, 0, 5},
      {"too few runs to judge", {true, true}, {}, 0, 2},
      {"as few as --min-runs asks", {true, true}, {"--min-runs", "2"}, 1, 2},
      {"the latest two of --runs 2", {false, false, false, true, true}, {"--runs", "2", "--min-runs", "1"}, 1, 2},
      {"about half is above --threshold 40", {true, true, true}, {"--threshold", "40"}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    std::vector<RunFiles> runs;
    for (std::size_t i = 0; i < c.slow.size(); ++i) {
      RunSetUp set_up;
      set_up.start = "2026-12-" + std::to_string(10 + i) + "T01:00:00+00:00";
      const bool slow = c.slow[i];
      runs.push_back(membench_run_files(4, [=](int, int rank) {
        return rank == 0 ? 40 : rank == 3 && slow ? 20 : 40 + double(i);
      }, set_up));
    }
    const std::vector<std::string> names = write_runs_with_records(dir, "run", runs);
    const JobResult r =
        run_benchreport(concat(concat({"metrics"}, c.options), names), dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::map<std::string, double> v = read_exposition(r.out).values();
    const std::map<std::string, std::string> group = {
        {"program", "membench"}, {"version", "2022.02.17"}, {"ranks", "4"}};
    EXPECT_EQ(v.at(key({"kelvary_host_judged_runs", group, "", 0})), c.judged);
    Series flag{"kelvary_host_flagged", group, "", 0};
    flag.labels["workload"] = "Low speeds:";
    flag.labels["phase"] = "worker";
    flag.labels["host"] = "node3";
    ASSERT_TRUE(v.count(key(flag))) << r.out;
    EXPECT_EQ(v.at(key(flag)), c.flagged);
    flag.labels["host"] = "node1";
    EXPECT_EQ(v.at(key(flag)), 0);
  }
}

TEST(MetricsOutput, MoreRunsRequiredThanJudgedIsRefused) {
  const TempDir dir;
  write(dir.path() + "/run.txt", membench_file(3, rates_with_a_slow_rank));
  const JobResult r =
      run_benchreport({"metrics", "--runs", "2", "--min-runs", "3", "run.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  expect_holds(r.err, {"--min-runs 3 is more than --runs 2"});
  EXPECT_EQ(r.out, "");
}

// Of two runs with the same program, version and rank count only the latest is written, so no
// series repeats; a run of another rank count stands beside it.
TEST(MetricsOutput, OnlyTheLatestRunOfEachSetUp) {
  const auto run = [](int ranks, double rate, const char* start) {
    RunSetUp set_up;
    set_up.start = start;
    return membench_run_files(
        ranks, [=](int, int) { return rate; }, set_up);
  };
  const TempDir dir;
  const std::vector<std::string> names = write_runs_with_records(
      dir, "run",
      {run(4, 40, "2026-12-22T02:00:00+00:00"), run(4, 10, "2026-12-22T03:00:00+02:00"),
       run(2, 7, "2026-12-22T00:00:00+00:00")});
  const JobResult r = run_benchreport(concat({"metrics"}, names), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const Exposition e = read_exposition(r.out);
  EXPECT_EQ(e.problems, std::vector<std::string>{});
  std::map<std::string, std::set<double>> worker_rates;  // by rank count
  std::map<std::string, double> starts;
  for (const Series& s : e.series) {
    if (s.name == "kelvary_rate_per_second" && s.labels.at("phase") == "worker")
      worker_rates[s.labels.at("ranks")].insert(std::round(s.value / 1e6));
    if (s.name == "kelvary_run_start_timestamp_seconds") starts[s.labels.at("ranks")] = s.value;
  }
  EXPECT_EQ(worker_rates, (std::map<std::string, std::set<double>>{{"2", {7}}, {"4", {40}}}));
  EXPECT_EQ(starts, (std::map<std::string, double>{{"2", 1797897600}, {"4", 1797904800}}));
}

// Two host names that differ in their bytes but not as UTF-8 ("caf\xe9" in Latin-1 and in
// UTF-8) would be one series twice: the second is left out and named.
TEST(MetricsOutput, HostsThatMeetAsUtf8AreOneSeries) {
  const TempDir dir;
  write(dir.path() + "/run.txt", membench_file(3, rates_with_a_slow_rank, [](int rank) {
          return rank == 1 ? "caf\xe9" : rank == 2 ? "caf\xc3\xa9" : "head";
        }));
  const JobResult r = run_benchreport({"metrics", "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_exposition(r.out).problems, std::vector<std::string>{});
  expect_holds(r.err, {"left out: kelvary_host_relative_rate_ratio{", "host=caf\xc3\xa9",
                       "left out: kelvary_host_flagged{"});
}

TEST(MetricsOutput, DashOWritesTheFileInPlaceOrFailsLeavingNothing) {
  const TempDir dir;
  write(dir.path() + "/run.txt", membench_file(3, rates_with_a_slow_rank));
  const std::string on_stdout = run_benchreport({"metrics", "run.txt"}, dir.path()).out;
  write(dir.path() + "/kelvary.prom", "old\n");
  JobResult r = run_benchreport({"metrics", "run.txt", "-o", "kelvary.prom"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.path() + "/kelvary.prom"), on_stdout);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"kelvary.prom", "run.txt"}));

  r = run_benchreport({"metrics", "run.txt", "-o", "missing/kelvary.prom"}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  expect_holds(r.err, {"cannot write \"missing/kelvary.prom\""});
  r = run_benchreport({"metrics", "run.txt", "-o", "run.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"kelvary.prom", "run.txt"}));
  EXPECT_EQ(read_file(dir.path() + "/run.txt").substr(0, 9), "Quorvane ");
}
