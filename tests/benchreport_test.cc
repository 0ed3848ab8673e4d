// benchreport: the files of real runs read back number by number, one golden JSON, malformed
// files refused with their line, the statistics on small fixtures, and the chart's SVG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "outputs.h"
#include "result_parser.h"
#include "support/job_runner.h"
#include "support/program_reports.h"

using namespace test_support;
using benchreport::Figure;
using benchreport::ResultFile;

namespace {

const std::string fixtures = KELVARY_SOURCE_DIR "/tests/report_fixtures";
// The fixture's name as membench gave it.
const std::string fixture_name =
    "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 02:17:47 2026\n @ vm.txt";

std::string fixture_text() { return read_file(fixtures + "/membench-3-ranks.txt"); }

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

JobResult benchreport(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> command{BENCHREPORT};
  command.insert(command.end(), args.begin(), args.end());
  JobOptions options;
  options.working_directory = directory;
  options.time_limit_seconds = 60;
  return run_job(command, options);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the fixture has no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

// Every figure against the line it names: the line says it in its place, and the value is the
// printed text times the scale of that line's unit.
class FigureCheck {
 public:
  explicit FigureCheck(const std::vector<std::string>& lines) : lines_(lines) {}

  void expect(const Figure& f, const std::string& before, const std::string& after, double scale) {
    ASSERT_GE(f.line, 1);
    ASSERT_LE(f.line, static_cast<int>(lines_.size()));
    const std::string& line = lines_[f.line - 1];
    EXPECT_TRUE(line.ends_with(before + f.printed + after))
        << "line " << f.line << ": \"" << line << "\"";
    const double printed = std::strtod(f.printed.c_str(), nullptr);
    EXPECT_NEAR(f.value, printed * scale, std::abs(printed * scale) * 1e-15) << "line " << f.line;
    covered.insert(f.line);
  }
  void expect(const std::optional<Figure>& f, const std::string& before, const std::string& after,
              double scale) {
    ASSERT_TRUE(f.has_value()) << before;
    expect(*f, before, after, scale);
  }

  std::set<int> covered;

 private:
  const std::vector<std::string>& lines_;
};

// Reads the file back and ties each number to its line; every line with a figure is read.
void expect_read_back(const ResultFile& file, const std::string& text,
                      const std::vector<std::string>& hosts, const ProgramFacts& program) {
  const std::vector<std::string> lines = split_lines(text);
  FigureCheck check(lines);
  for (const benchreport::WorkloadFigures& w : file.workloads) {
    SCOPED_TRACE(w.title);
    const double scale = w.printed_scale;
    const std::string unit = " " + w.printed_unit;
    if (w.single_phase) {
      check.expect(w.single_phase->seconds, "The system spent: ", " Secs. ", 1);
      check.expect(w.single_phase->rate, "It was: ", unit, scale);
      if (w.single_phase->mib_per_second)
        check.expect(w.single_phase->mib_per_second, "it was: ", " MB/sec.", 1);
    }
    const bool multi = file.ranks > 1;
    const bool per_worker =
        !program.workers_only_workload || w.title != program.workers_only_workload;
    ASSERT_EQ(w.workers.size(), multi && per_worker ? file.ranks - 1u : 0u);
    for (const auto& worker : w.workers) {
      const std::string prefix = "Thread:" + std::to_string(worker.rank) + " @" + worker.host + " ";
      EXPECT_EQ(worker.host, hosts[worker.rank]);
      EXPECT_TRUE(lines[worker.figures.seconds.line - 1].starts_with(prefix));
      check.expect(worker.figures.seconds, "spent: ", " Secs. ", 1);
      EXPECT_EQ(lines[worker.figures.rate.line - 1],
                prefix + "It was: " + worker.figures.rate.printed + unit);
      check.expect(worker.figures.rate, "It was: ", unit, scale);
      if (worker.figures.mib_per_second)
        check.expect(worker.figures.mib_per_second, "it was: ", " MB/sec.", 1);
    }
    if (!multi) continue;
    check.expect(w.overall, " was: ", unit, scale);
    if (per_worker) check.expect(w.improvement, "Multi-Thread Improvements: ", " times.", 1);
    // membench prints its Low and High means in "Allocations/sec."; they are the same scale.
    check.expect(w.mean, "the average per thread  was: ",
                 w.title.find("speeds") != std::string::npos ? " Millions Allocations/sec." : unit,
                 scale);
    if (w.overall_mib_per_second) {
      check.expect(w.overall_mib_per_second, "it was: ", " MB/sec.", 1);
      check.expect(w.mean_mib_per_second, "it was: ", " MB/sec.", 1);
    }
  }
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (std::any_of(lines[i].begin(), lines[i].end(), ::isdigit) &&
        !lines[i].starts_with("Thread:")) {
      EXPECT_TRUE(check.covered.count(static_cast<int>(i) + 1))
          << "line " << i + 1 << " was not read: " << lines[i];
    }
  }
}

struct RealRun {
  const char* name;
  const ProgramFacts* program;  // a pointer: g++ 12 miscompiles such arrays with a reference
  const char* binary;
  int ranks;
  std::vector<std::string> hosts;  // empty: the machine's own name for every rank
};

void PrintTo(const RealRun& r, std::ostream* os) { *os << r.name; }

const std::string long_name = "rack 12 node " + std::string(242, 'n');  // 255 characters

const RealRun real_runs[] = {
    {"Procbench1", &procbench, PROCBENCH_SMALL, 1, {}},
    {"Procbench2", &procbench, PROCBENCH_SMALL, 2, {}},
    {"Procbench4", &procbench, PROCBENCH_SMALL, 4, {}},
    {"Membench1", &membench, MEMBENCH, 1, {}},
    {"Membench2", &membench, MEMBENCH, 2, {}},
    {"Membench4", &membench, MEMBENCH, 4, {}},
    // A 255-character name would make rank 0's file name too long for the file system.
    {"ProcbenchNamesWithBlanksAndALongOne",
     &procbench,
     PROCBENCH_SMALL,
     4,
     {"node one", long_name, "a b  c", "gpu-07"}},
};

class RealFile : public ::testing::TestWithParam<RealRun> {};

TEST_P(RealFile, EveryFigureIsReadFromItsLine) {
  const RealRun& r = GetParam();
  std::vector<std::string> hosts = r.hosts;
  std::vector<std::string> launcher_args;
  if (hosts.empty()) {
    hosts.assign(r.ranks, local_host_name());
  } else {
    std::string names;
    for (const auto& h : hosts) names += (names.empty() ? "" : "|") + h;
    launcher_args = {"-x", "LD_PRELOAD=" INTERPOSER_PRELOAD, "-x", "FIXTURE_NAMES=" + names};
  }
  TempDir dir;
  const ProgramRun run =
      run_in_directory(mpi_command(r.ranks, r.binary, launcher_args), dir.path());
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.files.size(), 1u);

  const ResultFile file =
      benchreport::parse_result_file(dir.path() + "/" + run.files[0], run.file_text);
  EXPECT_EQ(file.program, r.program->name);
  EXPECT_EQ(file.ranks, r.ranks);
  EXPECT_EQ(file.workloads.size(), static_cast<std::size_t>(r.program->workloads_with(r.ranks)));
  EXPECT_EQ(file.host, hosts[0]);
  EXPECT_EQ(file.zone, "UTC");
  ASSERT_TRUE(file.start_time.has_value());
  EXPECT_TRUE(std::regex_match(*file.start_time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  expect_read_back(file, run.file_text, hosts, *r.program);
}

INSTANTIATE_TEST_SUITE_P(Runs, RealFile, ::testing::ValuesIn(real_runs),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that found its name taken in the same second added " (N)", N >= 2, before ".txt".
TEST(BenchreportFileName, RankZerosHostComesWithoutTheRunNumber) {
  const std::string stem =
      "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 02:17:47 2026\n @ ";
  const struct {
    const char* name_end;
    const char* host;
  } cases[] = {
      {"vm.txt", "vm"},           {"vm (2).txt", "vm"},         {"vm (12).txt", "vm"},
      {"vm (1).txt", "vm (1)"},   {"vm (02).txt", "vm (02)"},   {"vm ().txt", "vm ()"},
      {"vm (x2).txt", "vm (x2)"}, {"vm (3) (2).txt", "vm (3)"},
  };
  for (const auto& c : cases) {
    const ResultFile file = benchreport::parse_result_file(stem + c.name_end, fixture_text());
    EXPECT_EQ(file.host, c.host) << c.name_end;
    EXPECT_EQ(file.zone, "UTC") << c.name_end;
  }
}

TEST(BenchreportJson, MatchesTheGoldenDocument) {
  TempDir dir;
  write(dir.path() + "/" + fixture_name, fixture_text());
  const JobResult r = benchreport({"json", fixture_name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(fixtures + "/membench-3-ranks.json"));
}

TEST(BenchreportCsv, HasARowPerFileWorkloadPhaseAndRank) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  const JobResult r = benchreport({"csv", "run.txt", "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto rows = split_lines(r.out);
  // Per file and workload: single, 2 workers, overall, mean.
  ASSERT_EQ(rows.size(), 1 + 2 * 3 * 5u);
  EXPECT_EQ(
      rows[0],
      "path,program,ranks,workload,unit,phase,rank,host,seconds,rate,mib_per_second,improvement");
  EXPECT_EQ(
      rows[1],
      "run.txt,membench,3,Power of Memory Allocation.,allocations/s,single,0,,0.237593,70613200,,");
  EXPECT_EQ(rows[3],
            "run.txt,membench,3,Power of Memory Allocation.,allocations/s,worker,2,rack 3 / "
            "gpu-07,0.259301,64701700,,");
  EXPECT_EQ(rows[9],
            "run.txt,membench,3,Low speeds:,executions/s,overall,,,,52232900,1594.02,2.43647");
}

// Malformed files: exit status 2, the file and line named, and nothing on standard output even
// when a good file comes first.
struct Malformed {
  const char* name;
  std::string text;
  std::string message;  // after "<file>:"
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

std::string first_lines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

const std::vector<Malformed>& malformed_cases() {
  static const std::string good = fixture_text();
  static const std::vector<Malformed> cases{
      {"Empty", "", "1: the file is empty"},
      {"ConsoleTextNotTheFile", "\n" + good,
       "1: not a result file of procbench or membench: unknown title \"\""},
      {"TruncatedAtALine", first_lines(good, 30),
       "31: the file ends here, but \"Multi-Thread Improvements: <times> times.\" should follow"},
      {"TruncatedInALine", good.substr(0, good.size() - 20),
       "71: the last line has no end: the file is cut short"},
      {"ValueNotANumber", replaced(good, "It was: 70.6132 ", "It was: 70,6132 "),
       "9: \"70,6132\" is not a number (rate in \"It was: 70,6132 Millions Allocations/sec.\")"},
      {"NoRankCount", replaced(good, "Thread(s): 3", "Thread(s): 0"),
       "3: expected \"Thread(s): <ranks>\" with 1 to 4096 ranks, found \"Thread(s): 0\""},
      {"MoreRanksThanWorkerLines", replaced(good, "Thread(s): 3", "Thread(s): 4"),
       "29: expected \"Thread:3 @<host> This thread spent: <seconds> Secs. \", found \"\""},
      {"LineNotWhatTheSectionExpects", replaced(good, "Overall, it was: ", "Overall, It was: "),
       "30: expected \"Overall, it was: <rate> Millions Allocations/sec.\", found \"Overall, It "
       "was: 119.55 Millions "
       "Allocations/sec.\""},
      {"HostChangesBetweenAWorkersLines",
       replaced(good, "Thread:1 @node two It", "Thread:1 @node 2 It"),
       "26: host \"node 2\" differs from \"node two\" on the line before"},
      {"ALineAfterTheEnd", good + "Press Enter to Exit.\n",
       "73: a line after the end of the report: \"Press Enter to Exit.\""},
  };
  return cases;
}

class MalformedFile : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedFile, IsRefusedWithItsLineAndNoOutput) {
  const Malformed& m = GetParam();
  TempDir dir;
  write(dir.path() + "/good.txt", fixture_text());
  write(dir.path() + "/bad.txt", m.text);
  for (const char* command : {"json", "csv", "summary"}) {
    const JobResult r = benchreport({command, "good.txt", "bad.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find("benchreport: bad.txt:" + m.message + "\n"), std::string::npos)
        << command << ": " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportInput, MissingFileAndMixedProgramsAreRefused) {
  TempDir dir;
  write(dir.path() + "/membench.txt", fixture_text());
  JobResult r = benchreport({"json", "missing.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "benchreport: missing.txt: cannot be read: No such file or directory\n");

  write(dir.path() + "/procbench.txt", read_file(fixtures + "/procbench-1-rank.txt"));
  r = benchreport({"summary", "membench.txt", "procbench.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("the files come from different programs"), std::string::npos) << r.err;
  r = benchreport({"compare", "membench.txt", "--", "procbench.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("A holds membench runs and B procbench runs"), std::string::npos) << r.err;
}

// Three runs whose single phase and rank 1 differ.
struct ThreeRuns {
  TempDir dir;
  ThreeRuns() {
    const std::string power_single[] = {"60", "70.6132", "65"}, rank1[] = {"40", "50", "54.8478"};
    for (int i = 0; i < 3; ++i)
      write(
          dir.path() + "/run" + std::to_string(i) + ".txt",
          replaced(replaced(fixture_text(), "It was: 70.6132 ", "It was: " + power_single[i] + " "),
                   "@node two It was: 54.8478 ", "@node two It was: " + rank1[i] + " "));
  }
};

TEST(BenchreportSummary, GivesMinMedianMaxSpreadAndStragglers) {
  ThreeRuns runs;
  const JobResult r = benchreport({"summary", "run0.txt", "run1.txt", "run2.txt"}, runs.dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string& out = r.out;
  EXPECT_TRUE(out.starts_with(
      "3 runs of membench\n\nPower of Memory Allocation. (Millions Allocations/sec.)\n"))
      << out;
  EXPECT_NE(out.find("  single phase  60          65          70.6132     3\n"), std::string::npos)
      << out;
  EXPECT_NE(
      out.find("    rank 1     min 40        median 50        max 54.8478   spread 29.6956 %\n"),
      std::string::npos)
      << out;
  // The median of two workers is their mean: 40 is 76.4 % of (40 + 64.7017) / 2, 50 is 87.2 % of
  // (50 + 64.7017) / 2, and 54.8478 is 91.8 % of (54.8478 + 64.7017) / 2.
  EXPECT_NE(
      out.find(
          "  stragglers (below 90 % of their run's median worker):\n"
          "    rank 1 @node two: 40, 76.4075 % of the median worker 52.3509, in \"run0.txt\"\n"
          "    rank 1 @node two: 50, 87.1827 % of the median worker 57.3509, in \"run1.txt\"\n\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("in \"run2.txt\""), std::string::npos) << out;
}

TEST(BenchreportCompare, GivesTheRatioOfMediansAndWhichIsBetter) {
  ThreeRuns runs;
  const JobResult r =
      benchreport({"compare", "run0.txt", "run1.txt", "--", "run2.txt"}, runs.dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // A's median single phase: (60 + 70.6132) / 2 = 65.3066; B's 65.
  EXPECT_NE(r.out.find("Power of Memory Allocation. (Millions Allocations/sec.)\n"
                       "  single phase  A 65.3066     B 65          B/A 0.995305  A is better\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  overall       A 119.55      B 119.55      B/A 1         equal\n"),
            std::string::npos)
      << r.out;
}

// Well-formed XML (xmllint), a panel per workload and a bar per worker; host names escaped.
TEST(BenchreportChart, IsWellFormedSvgWithABarPerWorker) {
  TempDir dir;
  write(dir.path() + "/run.txt",
        std::regex_replace(fixture_text(), std::regex("@node two "), "@<a&b> "));
  const JobResult r = benchreport({"chart", "run.txt", "-o", "chart.svg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const JobResult lint = run_job({"xmllint", "--noout", dir.path() + "/chart.svg"});
  EXPECT_EQ(lint.exit_status, 0) << lint.err;
  const std::string svg = read_file(dir.path() + "/chart.svg");
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = svg.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  EXPECT_EQ(count("<g class=\"panel\">"), 3u);
  EXPECT_EQ(count("<rect class=\"bar\""), 3u * 2);
  EXPECT_EQ(count("class=\"mean\""), 3u);
  EXPECT_EQ(count("class=\"single\""), 3u);
  EXPECT_EQ(count("&lt;a&amp;b&gt;"), 3u * 2);  // each bar's label and tooltip
  EXPECT_NE(svg.find(">Millions Allocations/sec.</text>"), std::string::npos);
  EXPECT_NE(svg.find(">worker (rank @ host)</text>"), std::string::npos);
}

TEST(BenchreportChart, UnwritableOutputIsAnErrorAndLeavesNoFile) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  const JobResult r = benchreport({"chart", "run.txt", "-o", "no/such/dir/chart.svg"}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("cannot write \"no/such/dir/chart.svg\""), std::string::npos) << r.err;
  EXPECT_EQ(dir.files().size(), 1u);
}

}  // namespace
