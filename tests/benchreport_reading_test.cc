// benchreport's reading of result files: the files of real runs and of the goldens read back
// figure by figure against the tests' own facts of each workload, the host from the file name,
// malformed files refused with their line, and what no result file can be refused at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "result_file.h"
#include "result_parser.h"
#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/program_reports.h"
#include "support/report_files.h"
#include "support/report_match.h"
#include "support/synthetic_files.h"

using namespace test_support;
using benchreport::Figure;
using benchreport::ResultFile;

namespace {

// Every figure against the line it names: the line says it in its place, and the value is the
// printed text times the scale the tests know for that line.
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

// A value the file derives from others, within their printing.
void expect_derived(const std::optional<Figure>& f, double exact, const char* what) {
  if (!f || !std::isfinite(exact)) return;
  EXPECT_TRUE(close_to_printed(f->value, exact))
      << what << " on line " << f->line << ": " << f->value << ", from the others " << exact;
}

// A single phase's or a worker's seconds, rate and MB/sec.: the rate is the count over the
// seconds, MB/sec. the rate times the bytes of a count.
void expect_phase(FigureCheck& check, const benchreport::PhaseFigures& p, const WorkloadFacts& f,
                  const std::string& seconds_label) {
  check.expect(p.seconds, seconds_label, " Secs. ", 1);
  check.expect(p.rate, "It was: ", std::string(" ") + f.unit, f.rate_scale);
  expect_derived(p.rate, f.numerator / p.seconds.value, "rate");
  ASSERT_EQ(p.mib_per_second.has_value(), f.mb_factor != 0);
  if (!f.mb_factor) return;
  check.expect(p.mib_per_second, "it was: ", " MB/sec.", 1);
  expect_derived(p.mib_per_second, p.rate.value * f.mb_factor / 1048576, "MB/sec.");
}

// Reads the file back with the tests' own facts of each workload (title, unit, scale, count,
// bytes, and which lines it has) and ties each figure to its line; every line with a figure is
// read.
void expect_read_back(const ResultFile& file, const std::string& text,
                      const std::vector<std::string>& hosts, const ProgramFacts& program) {
  const std::vector<std::string> lines = split_lines(text);
  const std::vector<WorkloadFacts> facts = program.workloads_in(file.ranks);
  ASSERT_EQ(file.workloads.size(), facts.size());
  FigureCheck check(lines);
  const bool multi = file.ranks > 1;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const WorkloadFacts& f = facts[i];
    const benchreport::WorkloadFigures& w = file.workloads[i];
    SCOPED_TRACE(f.title);
    EXPECT_EQ(w.title, f.title);
    EXPECT_EQ(w.printed_unit, f.unit);
    EXPECT_EQ(w.printed_scale, f.rate_scale);
    const std::string unit = std::string(" ") + f.unit;
    ASSERT_EQ(w.single_phase.has_value(), f.single_phase);
    if (f.single_phase) {
      ASSERT_NO_FATAL_FAILURE(expect_phase(check, *w.single_phase, f, "The system spent: "));
    }

    ASSERT_EQ(w.workers.size(), multi && f.per_worker ? file.ranks - 1u : 0u);
    double sum = 0;
    for (const auto& worker : w.workers) {
      const std::string prefix = "Thread:" + std::to_string(worker.rank) + " @" + worker.host + " ";
      EXPECT_EQ(worker.host, hosts[worker.rank]);
      ASSERT_NO_FATAL_FAILURE(expect_phase(check, worker.figures, f, "spent: "));
      EXPECT_TRUE(lines[worker.figures.seconds.line - 1].starts_with(prefix));
      EXPECT_EQ(lines[worker.figures.rate.line - 1],
                prefix + "It was: " + worker.figures.rate.printed + unit);
      sum += worker.figures.rate.value;
    }
    if (!multi) continue;
    ASSERT_TRUE(w.overall.has_value() && w.mean.has_value());
    check.expect(w.overall, " was: ", unit, f.rate_scale);
    check.expect(w.mean, "the average per thread  was: ", std::string(" ") + f.mean_unit,
                 f.rate_scale);
    const double overall = w.overall->value;
    if (f.per_worker) expect_derived(w.overall, sum, "overall");
    expect_derived(w.mean, overall / (file.ranks - 1), "mean");
    ASSERT_EQ(w.improvement.has_value(), f.single_phase);
    if (f.single_phase) {
      check.expect(w.improvement, "Multi-Thread Improvements: ", " times.", 1);
      expect_derived(w.improvement, overall / w.single_phase->rate.value, "improvement");
    }
    ASSERT_EQ(w.overall_mib_per_second.has_value(), f.mb_factor != 0);
    if (f.mb_factor) {
      check.expect(w.overall_mib_per_second, "it was: ", " MB/sec.", 1);
      check.expect(w.mean_mib_per_second, "it was: ", " MB/sec.", 1);
      expect_derived(w.overall_mib_per_second, overall * f.mb_factor / 1048576, "MB/sec.");
      expect_derived(w.mean_mib_per_second, w.mean->value * f.mb_factor / 1048576, "MB/sec.");
    }
  }
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (std::any_of(lines[i].begin(), lines[i].end(), ::isdigit)) {
      EXPECT_TRUE(check.covered.count(static_cast<int>(i) + 1))
          << "line " << i + 1 << " was not read: " << lines[i];
    }
  }
}

// A pointer, not a reference: under -std=c++20, g++ 12.2 zeroes every constant-initialisable
// element of a namespace-scope array of aggregates that hold a reference and a std::vector, the
// whole element (here those with no hosts). With `struct C { const F& f; std::vector<int> v; };`,
// `const C cs[] = {{f, {}}};` leaves cs[0].f null; C++17, clang and local arrays are right.
struct RealRun {
  const char* name;
  const ProgramFacts* program;
  const char* binary;
  int ranks;
  std::vector<std::string> hosts;  // empty: the machine's own name for every rank
};

void PrintTo(const RealRun& r, std::ostream* os) { *os << r.name; }

// The longest name MPI gives: 255 characters under Open MPI, 127 under MPICH.
const std::string long_name = "rack 12 node " + std::string(max_processor_name() - 14, 'n');

const RealRun real_runs[] = {
    {"Procbench1", &procbench, built::procbench_small, 1, {}},
    {"Procbench2", &procbench, built::procbench_small, 2, {}},
    {"Procbench4", &procbench, built::procbench_small, 4, {}},
    {"Membench1", &membench, built::membench, 1, {}},
    {"Membench2", &membench, built::membench, 2, {}},
    {"Membench4", &membench, built::membench, 4, {}},
    // The longest name as rank 0's could make its file name too long for the file system.
    {"ProcbenchNamesWithBlanksAndALongOne",
     &procbench,
     built::procbench_small,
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
    launcher_args = every_rank_env(
        {"LD_PRELOAD=" + std::string(built::interposer_preload), "FIXTURE_NAMES=" + names});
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

// Every file the programs wrote for the goldens (a clock in fixed steps, hosts node0, node1, ...)
// read back: procbench's of 2 and 4 ranks hold Effective Frequency's figures in Giga.
TEST(BenchreportInput, TheGoldenRunsAreFaithfulResultFiles) {
  const std::string goldens = KELVARY_SOURCE_DIR "/tests/goldens/";
  const struct {
    const char* run;
    const ProgramFacts& program;
    int ranks;
  } runs[] = {{"procbench-1-ranks", procbench, 1}, {"procbench-2-ranks", procbench, 2},
              {"procbench-4-ranks", procbench, 4}, {"membench-1-ranks", membench, 1},
              {"membench-2-ranks", membench, 2},   {"membench-4-ranks", membench, 4}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.run);
    const std::string text = read_file(goldens + r.run + ".file");
    std::vector<std::string> hosts;
    for (int rank = 0; rank < r.ranks; ++rank) hosts.push_back(node_of_rank(rank));
    try {
      const ResultFile file =
          benchreport::parse_result_file(read_file(goldens + r.run + ".name"), text);
      EXPECT_EQ(file.program, r.program.name);
      EXPECT_EQ(file.ranks, r.ranks);
      EXPECT_EQ(file.host, "node0");
      expect_read_back(file, text, hosts, r.program);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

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
      // An empty first line opens a console copy, whose title is the console's.
      {"FileUnderTheConsolesOpening", "\n" + good,
       "2: not a console copy of procbench or membench: unknown title \"Quorvane"},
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
      {"TwoRunsInOneFile", good + good,
       "73: a second run's report follows the first's: give each run's result file as a file of "
       "its own"},
      // Only the forms the programs print are numbers.
      {"NumberWithAPlusSign", replaced(good, "It was: 70.6132 ", "It was: +70.6132 "),
       "9: \"+70.6132\" is not a number"},
      {"NumberWithoutItsLeadingZero", replaced(good, "spent: 0.237593 ", "spent: .237593 "),
       "8: \".237593\" is not a number"},
      {"NumberEndingInAPoint", replaced(good, "It was: 70.6132 ", "It was: 70. "),
       "9: \"70.\" is not a number"},
      {"NumberWithLeadingZeros", replaced(good, "It was: 70.6132 ", "It was: 00070.6132 "),
       "9: \"00070.6132\" is not a number"},
      {"ExponentBeyondAnInt", replaced(good, "spent: 0.237593 ", "spent: 0e2147483647 "),
       "8: \"0e2147483647\" is not a number"},
      {"ExponentBeyondAnUnsigned", replaced(good, "It was: 70.6132 ", "It was: 5e-4294967290 "),
       "9: \"5e-4294967290\" is not a number"},
      // Forms that %g with six significant digits never writes.
      {"NumberWithTrailingZeros",
       replaced(good, "Improvements: 1.69302 ", "Improvements: 1.693020000 "),
       "31: \"1.693020000\" is not a number"},
      {"NumberWithAnExponentThatNeedsNone",
       replaced(good, "Improvements: 1.69302 ", "Improvements: 1.69302e+00 "),
       "31: \"1.69302e+00\" is not a number"},
      {"NumberWithAThreeDigitExponentThatNeedsTwo",
       replaced(good, "Improvements: 1.69302 ", "Improvements: 1.69302e+000 "),
       "31: \"1.69302e+000\" is not a number"},
      {"NumberNotNormalised",
       replaced(good, "Improvements: 1.69302 ", "Improvements: 0.169302e+01 "),
       "31: \"0.169302e+01\" is not a number"},
      {"NumberWithASeventhDigit", replaced(good, "spent: 0.237593 ", "spent: 0.2375931 "),
       "8: \"0.2375931\" is not a number"},
      // Bytes that would steer a terminal are shown escaped, and a long line only in part.
      {"ControlCharactersInALine", "\x1b[31m\r" + good,
       "1: not a result file of procbench or membench: unknown title \"\\x1b[31m\\rQuorvane ::"},
      {"LongLineShownInPart", replaced(good, "Force to be single thread.", std::string(200, 'y')),
       "5: expected \"Force to be single thread.\", found \"" + std::string(80, 'y') + "...\""},
      // Figures that contradict the file's own arithmetic: a hand edit, a mix of two runs.
      {"RateThatIsNotTheCountOverTheSeconds", replaced(good, "It was: 70.6132 ", "It was: 70.7 "),
       "9: the figures contradict each other: the rate is 1.67772e+07 over the seconds (line 8), "
       "which gives 7.06133e+07, but the file says 7.07e+07"},
      {"OverallThatIsNotTheSumOfTheWorkers",
       replaced(good, "Overall, it was: 119.55 ", "Overall, it was: 119.6 "),
       "30: the figures contradict each other: the overall rate is the sum of the workers' rates "
       "(line 26), which gives 1.1955e+08, but the file says 1.196e+08"},
      {"ImprovementThatIsNotTheRatio",
       replaced(good, "Improvements: 1.69302 ", "Improvements: 1.7 "),
       "31: the figures contradict each other: the improvement is the overall rate over the "
       "single phase's (line 9), which gives 1.69303, but the file says 1.7"},
      {"MeanThatIsNotTheOverallOverTheWorkers",
       replaced(good, "thread  was: 59.7748 ", "thread  was: 59.8 "),
       "33: the figures contradict each other: the mean is the overall rate over the 2 workers "
       "(line 30), which gives 5.9775e+07, but the file says 5.98e+07"},
      {"MegabytesThatAreNotTheRateTimesTheBytes",
       replaced(good, "it was: 654.234 MB/sec.", "it was: 655 MB/sec."),
       "14: the figures contradict each other: MB/sec is the rate times 32 bytes over 1048576 "
       "(line 13), which gives 654.236, but the file says 655"},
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
    const JobResult r = run_benchreport({command, "good.txt", "bad.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find("benchreport: bad.txt:" + m.message), std::string::npos)
        << command << ": " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportInput, MissingFileIsRefused) {
  TempDir dir;
  const JobResult r = run_benchreport({"json", "missing.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "benchreport: missing.txt: cannot be read: No such file or directory\n");
  // A name that would set the terminal's title and clear its screen is shown escaped.
  const JobResult steering =
      run_benchreport({"json", "run\x1b]0;owned\x07\x1b[2J\xff\xc2\x9b.txt"}, dir.path());
  EXPECT_EQ(steering.exit_status, 2);
  EXPECT_EQ(steering.err,
            "benchreport: run\\x1b]0;owned\\x07\\x1b[2J\\xff\\u009b.txt: cannot be read: No such "
            "file or directory\n");
}

// Inputs no result file can be: refused at once, with a short message, without reading them
// whole (their peak memory is in the closing note of the change, not an assertion).
TEST(BenchreportInput, WhatNoResultFileCanBeIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/a directory").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/a fifo").c_str(), 0600), 0);
  write(dir.path() + "/long-line.txt", std::string(50'000'000, 'x') + "\n");
  std::string big = fixture_text();
  while (big.size() < 30'000'000) big += fixture_text();
  write(dir.path() + "/big.txt", big);
  for (const char* name : {"huge.txt", "dir.txt"}) write(dir.path() + "/" + name, fixture_text());
  write(dir.path() + "/huge.json", "");
  ASSERT_EQ(truncate((dir.path() + "/huge.json").c_str(), off_t{65} << 20), 0);  // sparse
  ASSERT_EQ(mkdir((dir.path() + "/dir.json").c_str(), 0755), 0);
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"a directory",
       "benchreport: a directory: is a directory that holds no result file and no console "
       "copy\n"},
      // No program writes to it: refused instead of waiting for ever.
      {"a fifo", "benchreport: a fifo: is a FIFO that nothing was written to\n"},
      {"/dev/zero", "/dev/zero:1: longer than any line of a result file ("},
      {"long-line.txt", "long-line.txt:1: longer than any line of a result file ("},
      {"big.txt", "big.txt: larger than any result file ("},
      // A record beside a file is bounded too, and must be a file.
      {"huge.txt", "benchreport: huge.json: larger than any run record (67108864 bytes at most)\n"},
      {"dir.txt", "benchreport: dir.json: is a directory\n"},
  };
  for (const auto& c : cases) {
    const JobResult r = run_benchreport({"json", c.input}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << ": " << r.err;
    EXPECT_LT(r.err.size(), 300u) << c.input << ": " << r.err;
  }
  const benchreport::ResultFileLimits& limits = benchreport::result_file_limits();
  // The console's line of the saved file: its label, a working directory of 4095 characters, "//"
  // and a name of 255; and every line at 4096 ranks.
  EXPECT_EQ(limits.longest_line, 58u + 4095 + 2 + 255);
  EXPECT_GT(limits.largest_file, 4095u * 3 * 3 * 40);
  EXPECT_LT(limits.largest_file, 50'000'000u);
}

// The same file given twice, by any name, would count one run twice and could turn "too few
// runs" into a verdict: refused, naming both.
TEST(BenchreportInput, TheSameFileTwiceIsRefused) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    write(dir.path() + "/" + name, fixture_text());
  ASSERT_EQ(symlink("a.txt", (dir.path() + "/soft.txt").c_str()), 0);
  ASSERT_EQ(link((dir.path() + "/a.txt").c_str(), (dir.path() + "/hard.txt").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"summary", "a.txt", "a.txt"}, "benchreport: a.txt: the same file as \"a.txt\""},
      {{"summary", "a.txt", "soft.txt"}, "benchreport: soft.txt: the same file as \"a.txt\""},
      {{"hosts", "hard.txt", "b.txt", "a.txt"},
       "benchreport: a.txt: the same file as \"hard.txt\""},
      {{"json", "a.txt", "./a.txt"}, "benchreport: ./a.txt: the same file as \"a.txt\""},
      {{"compare", "a.txt", "--", "a.txt"}, "benchreport: a.txt: the same file as \"a.txt\""},
      {{"compare", "a.txt", "b.txt", "--", "b.txt", "c.txt"},
       "benchreport: b.txt: the same file as \"b.txt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const JobResult r = run_benchreport(c.args, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_TRUE(r.err.ends_with(", given twice: a run counts once\n")) << r.err;
  }
}

// A result file and its record are one run, named by either or both, in any order; the figures
// are the record's doubles. Named twice otherwise, the run is refused.
TEST(BenchreportRecord, AFileAndItsRecordAreOneRun) {
  TempDir dir;
  const std::string file = fixture_name, record = record_name(fixture_name);
  write(dir.path() + "/" + file, fixture_text());
  write(dir.path() + "/" + record, fixture_record());
  for (const std::vector<std::string>& names :
       std::vector<std::vector<std::string>>{{file}, {record}, {file, record}, {record, file}}) {
    SCOPED_TRACE(names.size() == 1 ? names[0].substr(names[0].rfind('.')) : "both");
    const JobResult r = run_benchreport(concat({"json"}, names), dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["files"].size(), 1u);
    const auto& run = doc["files"][0];
    EXPECT_EQ(run["path"], file);
    EXPECT_EQ(run["run_record"], nlohmann::json::parse(fixture_record()));
    // The file prints 0.237593 and 54.8478 Millions; the record holds the doubles.
    EXPECT_EQ(run["workloads"][0]["single_phase"]["seconds"], 0.2375931390156643);
    EXPECT_EQ(run["workloads"][0]["workers"][0]["rate"], 54847821.507145435);
  }
  write(dir.path() + "/alone.json", fixture_record());
  // A record beside its file that leads nowhere is no more "no record" than an unreadable one.
  write(dir.path() + "/astray.txt", fixture_text());
  ASSERT_EQ(symlink("moved.json", (dir.path() + "/astray.json").c_str()), 0);
  const std::string shown_file = replaced(file, "\n", "\\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"json", file, record, file},
       replaced(shown_file, ".txt", ".txt: the same file as \"" + shown_file + "\", given twice")},
      {{"compare", file, "--", record},
       replaced(shown_file, ".txt", ".json: the same run as \"" + shown_file + "\", given twice")},
      {{"summary", "alone.json"},
       "alone.json: the run record of \"alone.txt\", which cannot be read: No such file or "
       "directory"},
      {{"json", "astray.txt"},
       "astray.json: the run record of \"astray.txt\", a symbolic link to \"moved.json\", which "
       "does not exist"},
  };
  for (const auto& c : refused) {
    const JobResult r = run_benchreport(c.args, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("benchreport: " + c.message)) << r.err;
  }
}

// procbench's Effective Frequency prints no line per worker: the workers' doubles are checked
// through the sum and mean that the file prints of them.
TEST(BenchreportRecord, WorkersWithoutLinesAreCheckedThroughTheirSum) {
  const SyntheticRun run = synthetic_run(
      procbench, 3, [](int, int r) { return 1.0 + r; }, node_of_rank);
  nlohmann::json record = nlohmann::json::parse(record_of(run, procbench, 3, node_of_rank, {}));
  ASSERT_EQ(record["workloads"][0]["title"], "Effective Frequency.");
  TempDir dir;
  write(dir.path() + "/run.txt", run.text);
  write(dir.path() + "/run.json", record.dump());
  JobResult r = run_benchreport({"json", "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  auto& rate = record["workloads"][0]["workers"][1]["rate"];
  rate = rate.get<double>() * 1.001;
  write(dir.path() + "/run.json", record.dump());
  r = run_benchreport({"json", "run.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.err.starts_with(
      "benchreport: run.json: not the record of \"run.txt\": \"Effective Frequency.\", the "
      "overall rate, the sum of the workers': the record's figures give "))
      << r.err;
}

// Rank 0's host as the file's name writes it: a host whose own name ends in " (2)" reads as a
// host and a run number, and its record says which; a '/' is written '_'.
TEST(BenchreportRecord, RankZerosHostAsTheFileNameWritesIt) {
  const struct {
    const char* name_end;
    const char* record_host;
    const char* host;  // as json gives it
  } cases[] = {
      {"@ vm (2).txt", "vm (2)", "vm (2)"},
      {"@ vm (2).txt", "vm", "vm"},
      {"@ rack_vm.txt", "rack/vm", "rack_vm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record_host);
    TempDir dir;
    const std::string file = replaced(fixture_name, "@ vm.txt", c.name_end);
    write(dir.path() + "/" + file, fixture_text());
    write(dir.path() + "/" + record_name(file),
          replaced(fixture_record(), "\"host\": \"vm\"",
                   std::string("\"host\": \"") + c.record_host + "\""));
    const JobResult r = run_benchreport({"json", file}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["files"][0]["host"], c.host);
  }
}

// The fixture's record with one text in it replaced.
std::function<std::string(const std::string&)> with(const std::string& from,
                                                    const std::string& to) {
  return [=](const std::string& text) { return replaced(text, from, to); };
}

// The fixture's record started at `time`.
std::function<std::string(const std::string&)> started(const std::string& time) {
  return with("2026-12-22T02:17:47+00:00", time);
}

// Records at the edges of what a record can be are read, and json shows each as it is, its keys
// in their order: nesting to the limit, an object of 100,000 keys (shown in as little time as it
// is read), and starts at the edges of the calendar and of the zones.
TEST(BenchreportRecord, RecordsAtTheEdgesAreReadAndShownAsTheyAre) {
  // Descending, so that an order by name would show.
  std::string many_keys = "{";
  for (int i = 99999; i >= 0; --i)
    many_keys += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + (i ? ", " : "}");
  const std::string in_utc = fixture_name;
  const struct {
    const char* name;
    std::string file;  // the result file's name
    std::function<std::string(const std::string&)> change;
  } cases[] = {
      {"EightLevels", in_utc, with("\"slurm\": null", "\"slurm\": [[[[[[]]]]]]")},
      {"ManyKeys", in_utc, with("\"slurm\": null", "\"slurm\": " + many_keys)},
      {"AZoneOfHours", replaced(in_utc, " UTC ", " +03 "),
       [](const std::string& text) {
         return replaced(replaced(text, "\"UTC\"", "\"+03\""), "+00:00", "+03:00");
       }},
      {"AZoneWestOfHoursAndMinutes", replaced(in_utc, " UTC ", " -0330 "),
       [](const std::string& text) {
         return replaced(replaced(text, "\"UTC\"", "\"-0330\""), "+00:00", "-03:30");
       }},
      // A zone's abbreviation names no single offset.
      {"AnAbbreviation", replaced(in_utc, " UTC ", " CET "),
       [](const std::string& text) {
         return replaced(replaced(text, "\"UTC\"", "\"CET\""), "+00:00", "+01:00");
       }},
      {"TheFurthestOffsets", "renamed.txt", started("2026-12-22T02:17:47+14:00")},
      {"ALeapDay", "renamed.txt", started("2028-02-29T23:59:59-14:00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string record = c.change(fixture_record());
    ASSERT_NE(record, fixture_record());
    write(dir.path() + "/" + c.file, fixture_text());
    write(dir.path() + "/" + record_name(c.file), record);
    const JobResult r = run_benchreport({"json", c.file}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["files"][0]["run_record"],
              nlohmann::json::parse(record));
    if (c.name == std::string("ManyKeys")) {
      EXPECT_LT(r.out.find("\"k99999\": 99999,"), r.out.find("\"k1\": 1,"));
    }
  }
}

// A record that is not the record of its file, or no record at all: refused, the pair and
// what disagrees named, nothing written.
struct Disagreement {
  const char* name;
  std::function<std::string(const std::string&)> change;  // of the fixture's record
  std::string message;  // after "<record>: ", or after "<record>: not the record of "<file>": "
  bool of_the_pair = true;
  std::string file = fixture_name;  // the result file's name
};

void PrintTo(const Disagreement& d, std::ostream* os) { *os << d.name; }

// The fixture's record with one change to its document.
std::function<std::string(const std::string&)> edit(std::function<void(nlohmann::json&)> change) {
  return [=](const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text);
    change(j);
    return j.dump(2);
  };
}

// A time no clock shows, beside a file whose name gives no start to compare it with.
Disagreement no_real_time(const char* name, const std::string& time) {
  return {name, started(time),
          "start.time: \"" + time + "\" is not a real time: no such day, time of day or offset",
          false, "renamed.txt"};
}

const std::vector<Disagreement>& disagreements() {
  using nlohmann::json;
  static const std::vector<Disagreement> cases{
      {"AFigure",
       edit([](json& j) { j["workloads"][0]["workers"][0]["seconds"] = 0.3058966430604597; }),
       "\"Power of Memory Allocation.\", rank 1's seconds: the record has 0.3058966430604597, "
       "which "
       "prints as 0.305897, but the file says 0.305887 (line 25)"},
      {"ANullWhereTheFileHasANumber",
       edit([](json& j) { j["workloads"][1]["single_phase"]["rate"] = nullptr; }),
       "\"Low speeds:\", rank 0's rate: the record has null (not finite), but the file says 21.438 "
       "(line 13)"},
      {"AWorkersHost", edit([](json& j) { j["ranks"][1]["host"] = "node 2"; }),
       "rank 1 ran on \"node 2\", the file says \"node two\" (line 25)"},
      {"RankZerosHost", edit([](json& j) { j["ranks"][0]["host"] = "vm2"; }),
       "rank 0 ran on \"vm2\", the name of the file says \"vm\""},
      {"TheRankCount", edit([](json& j) { j["ranks"].erase(2); }),
       "it holds 2 ranks, the file 3 (line 3)"},
      {"TheStart", edit([](json& j) { j["start"]["time"] = "2026-12-22T02:17:48+00:00"; }),
       "it starts at 2026-12-22T02:17:48+00:00 (UTC), the name of the file at 2026-12-22T02:17:47 "
       "(UTC)"},
      {"TheZone", edit([](json& j) { j["start"]["zone"] = "CET"; }),
       "it starts at 2026-12-22T02:17:47+00:00 (CET), the name of the file at 2026-12-22T02:17:47 "
       "(UTC)"},
      // The zone of the file's name fixes the offset of the record's start.
      {"AnOffsetOtherThanTheZones", started("2026-12-22T02:17:47+05:00"),
       "it starts at 2026-12-22T02:17:47+05:00 (UTC), but UTC is at +00:00"},
      no_real_time("NoSuchMonthDayOrTime", "2027-13-45T99:99:99+99:99"),
      no_real_time("TheTwentyNinthOfFebruaryOfACommonYear", "2026-02-29T12:00:00+00:00"),
      no_real_time("TheHour24", "2026-12-22T24:00:00+00:00"),
      no_real_time("ALeapSecond", "2026-12-31T23:59:60+00:00"),
      no_real_time("AnOffsetBeyondEveryZone", "2026-12-22T02:17:47+14:01"),
      no_real_time("AnOffsetBeyondEveryZoneWest", "2026-12-22T02:17:47-14:30"),
      {"TheProgram", edit([](json& j) { j["program"] = "procbench"; }),
       "it is a record of \"procbench\", the file one of membench"},
      {"AWorkloadLess", edit([](json& j) { j["workloads"].erase(2); }),
       "it has no workload \"High speeds:\", which the file has"},
      // Not a record at all.
      {"AnotherFormat", edit([](json& j) { j["format"] = "kelvary-run/3"; }),
       "not a run record of format \"kelvary-run/1\" or \"kelvary-run/2\"", false},
      // A kelvary-run/2 record states each workload's iterations, a count above 0.
      {"IterationsMissing", edit([](json& j) { j["format"] = "kelvary-run/2"; }),
       "workloads[0].iterations: missing", false},
      {"IterationsNotAboveZero", edit([](json& j) {
         j["format"] = "kelvary-run/2";
         for (json& w : j["workloads"]) w["iterations"] = 65536;
         j["workloads"][1]["iterations"] = 0;
       }),
       "workloads[1].iterations: expected a count above 0, found 0", false},
      {"IterationsAsText", edit([](json& j) {
         j["format"] = "kelvary-run/2";
         for (json& w : j["workloads"]) w["iterations"] = "65536";
       }),
       "workloads[0].iterations: expected an integer, found a JSON string", false},
      {"NotJson", [](const std::string& text) { return text.substr(0, 100); },
       "not valid JSON: parse error at line 5", false},
      {"ANumberNoDoubleHolds",
       [](const std::string& text) { return "{\"format\": 1e99999," + text.substr(1); },
       "not valid JSON: number overflow parsing '1e99999'", false},
      {"NestedTooDeep",
       [](const std::string&) { return std::string(40, '[') + std::string(40, ']'); },
       "nested deeper than any run record (8 levels)", false},
      // The document, "job", then seven arrays: nine levels, though the ninth is empty.
      {"NineLevels", with("\"slurm\": null", "\"slurm\": [[[[[[[]]]]]]]"),
       "nested deeper than any run record (8 levels)", false},
      // A key twice, which one reader takes first and another last, at any depth.
      {"AKeyTwice",
       with("\"program\": \"membench\",", "\"program\": \"procbench\", \"program\": \"membench\","),
       "program: a key given twice in one object", false},
      {"AKeyTwiceInARank",
       with("\"host\": \"node two\",", "\"host\": \"node two\", \"host\": \"node two\","),
       "ranks[1].host: a key given twice in one object", false},
      {"AKeyTwiceWhereNothingReadsIt",
       with("\"OMPI_COMM_WORLD_RANK\": \"0\",",
            "\"OMPI_COMM_WORLD_RANK\": \"0\", \"OMPI_COMM_WORLD_RANK\": \"1\","),
       "job.launcher.OMPI_COMM_WORLD_RANK: a key given twice in one object", false},
      {"AFieldOfAnotherType", edit([](json& j) { j["ranks"][1]["cpus"] = 5; }),
       "ranks[1].cpus: expected a string, found a number", false},
      {"NotACpuList", edit([](json& j) { j["ranks"][1]["cpus"] = "3-1"; }),
       "ranks[1].cpus: \"3-1\" is not a list like \"0-3,8\"", false},
      // A check's walk version counts from 1; a record before them has none.
      {"AWalkVersionBelowOne", edit([](json& j) {
         j["checks"] = json::array({{{"rank", 1},
                                     {"cpu_features", ""},
                                     {"math_library", ""},
                                     {"workloads",
                                      {{{"title", "Low speeds:"},
                                        {"walk_version", 0},
                                        {"digest", nullptr},
                                        {"wrong_values", 0}}}}}});
       }),
       "checks[0].workloads[0].walk_version: not a walk version, 1 or more", false},
  };
  return cases;
}

class RecordThatDisagrees : public ::testing::TestWithParam<Disagreement> {};

TEST_P(RecordThatDisagrees, IsRefusedNamingWhatDisagrees) {
  const Disagreement& d = GetParam();
  TempDir dir;
  const std::string file = d.file, record = record_name(d.file);
  write(dir.path() + "/" + file, fixture_text());
  write(dir.path() + "/" + record, d.change(fixture_record()));
  const auto shown = [](const std::string& name) {
    return name.find('\n') == std::string::npos ? name : replaced(name, "\n", "\\n");
  };
  const std::string shown_record = shown(record);
  const std::string pair = d.of_the_pair ? "not the record of \"" + shown(file) + "\": " : "";
  for (const char* command : {"json", "summary"}) {
    const JobResult r = run_benchreport({command, file}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_TRUE(r.err.starts_with("benchreport: " + shown_record + ": " + pair + d.message))
        << command << ": " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordThatDisagrees, ::testing::ValuesIn(disagreements()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every figure of a run as printed, in the order of its workloads: what both copies of a run share.
std::vector<std::string> printed_figures(const ResultFile& f) {
  std::vector<std::string> out{f.program,
                               f.version,
                               std::to_string(f.ranks),
                               f.zone.value_or("-"),
                               f.start_time.value_or("-"),
                               f.host.value_or("-")};
  const auto add = [&](const std::optional<Figure>& figure) {
    out.push_back(figure ? figure->printed : "-");
  };
  const auto phase = [&](const benchreport::PhaseFigures& p) {
    add(p.seconds);
    add(p.rate);
    add(p.mib_per_second);
  };
  for (const benchreport::WorkloadFigures& w : f.workloads) {
    out.push_back(w.title);
    if (w.single_phase) phase(*w.single_phase);
    for (const benchreport::WorkerFigures& worker : w.workers) {
      out.push_back(worker.host);
      phase(worker.figures);
    }
    for (const auto* figure :
         {&w.overall, &w.overall_mib_per_second, &w.improvement, &w.mean, &w.mean_mib_per_second})
      add(*figure);
  }
  return out;
}

// The text with `line` inserted before line `number` (from 1).
std::string with_line_before(const std::string& text, int number, const std::string& line) {
  const std::string head = first_lines(text, number - 1);
  return head + line + "\n" + text.substr(head.size());
}

const char* const golden_runs[] = {"procbench-1-ranks", "procbench-2-ranks", "procbench-4-ranks",
                                   "membench-1-ranks",  "membench-2-ranks",  "membench-4-ranks"};

// The console's copy of each golden run holds the file's figures, and the zone, start and host
// that the saved file's name gives.
TEST(BenchreportConsole, TheConsoleCopyOfEachGoldenRunReadsAsItsFile) {
  const std::string goldens = KELVARY_SOURCE_DIR "/tests/goldens/";
  for (const char* run : golden_runs) {
    SCOPED_TRACE(run);
    try {
      const ResultFile file = benchreport::parse_result_file(read_file(goldens + run + ".name"),
                                                             read_file(goldens + run + ".file"));
      const ResultFile console =
          benchreport::parse_result_file("slurm-7.out", read_file(goldens + run + ".console"));
      EXPECT_EQ(console.copy, benchreport::Copy::console);
      EXPECT_EQ(file.copy, benchreport::Copy::result_file);
      EXPECT_EQ(console.host, "node0");
      EXPECT_EQ(printed_figures(console), printed_figures(file));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// A Slurm output file holds standard error too: progress lines wherever they fall, and the
// notice of the record, whose path takes two lines. Figures keep the lines they are on.
TEST(BenchreportConsole, StandardErrorLinesOfASlurmOutputFileAreSkipped) {
  const std::string goldens = KELVARY_SOURCE_DIR "/tests/goldens/";
  const std::string console = read_file(goldens + "procbench-4-ranks.console");
  const std::vector<std::string> lines = split_lines(console);
  const int path_line = static_cast<int>(
      std::find_if(lines.begin(), lines.end(),
                   [](const std::string& l) { return l.starts_with("Results have been saved"); }) -
      lines.begin() + 1);
  std::string slurm = with_line_before(console, path_line,
                                       "procbench: run record written to <dir>//results_processors_"
                                       "lite_netbsd_sparc64_clusters @ UTC time Tue Dec 22 "
                                       "00:40:00 2026\n @ node0.json");
  slurm = with_line_before(slurm, 23,
                           "procbench: [1234.5 s] Float Streaming.: collecting the "
                           "workers' numbers");
  slurm = with_line_before(slurm, 16,
                           "procbench: [   0.2 s] Float Streaming.: rank 0's single "
                           "phase, workers running");
  const ResultFile read = benchreport::parse_result_file("slurm-7.out", slurm);
  const ResultFile plain = benchreport::parse_result_file("console.txt", console);
  EXPECT_EQ(printed_figures(read), printed_figures(plain));
  const Figure& rate = read.workloads.at(1).workers.at(0).figures.rate;
  EXPECT_EQ(split_lines(slurm).at(rate.line - 1),
            "Thread:1 @node1 It was: " + rate.printed + " Millions Executions/sec.");

  // What is not of that form, or stands where a copy has no line, is refused at its line.
  const struct {
    std::string text, message;
  } refused[] = {
      {with_line_before(console, 16, "procbench: [0.2 s] Float Streaming.: rank 0's single phase"),
       "slurm-7.out:16: expected \"Float Streaming.\""},
      {with_line_before(console, 16, "procbench: [   0.2 s] Low speeds: rank 0's single phase"),
       "slurm-7.out:16: expected \"Float Streaming.\""},
      {with_line_before(console, 16, "membench: run record written to x\n @ y.txt"),
       "slurm-7.out:16: expected \"Float Streaming.\""},
      {replaced(console, "average per thread was: 3940.45", "average per thread  was: 3940.45"),
       "slurm-7.out:33: expected \"Among all nodes, the average per thread was: <rate>"},
      {first_lines(console, static_cast<int>(lines.size()) - 1),
       "slurm-7.out:" + std::to_string(lines.size()) +
           ": the file ends here, but \"Press Enter to Exit.\" should follow"},
      {replaced(console, "\n @ node0.txt", "\n @ node0.text"),
       "slurm-7.out:" + std::to_string(path_line + 1) + ": expected the saved file's name to end"},
      // A log of two runs.
      {console + console,
       "slurm-7.out:" + std::to_string(lines.size() + 1) +
           ": a second run's report follows the first's: give each run's console copy as a file "
           "of its own"},
  };
  for (const auto& r : refused) {
    try {
      benchreport::parse_result_file("slurm-7.out", r.text);
      ADD_FAILURE() << "read: " << r.message;
    } catch (const benchreport::ParseError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(r.message)) << e.what();
    }
  }
  // A run whose file was not saved printed no path.
  const std::string unsaved = first_lines(console, path_line - 1) +
                              console.substr(first_lines(console, path_line + 1).size());
  const ResultFile not_saved = benchreport::parse_result_file("unsaved.out", unsaved);
  EXPECT_FALSE(not_saved.host.has_value());
  EXPECT_EQ(not_saved.workloads.size(), plain.workloads.size());
}

// The fixture as another version printed it: only the banner's title tells.
std::string of_version(const std::string& version) {
  return replaced(fixture_text(), "system 2022.02.17.\n", "system " + version + ".\n");
}

// Another version's file is read and never pooled with this one's; compare says they differ.
TEST(BenchreportVersion, AnotherVersionIsReadKeptApartAndNamedByCompare) {
  EXPECT_EQ(benchreport::parse_result_file("a.txt", of_version("2023.01.05-rc1")).version,
            "2023.01.05-rc1");
  for (const char* bad : {"", "2023 01", "2023/01", "v\x1b[2J"}) {
    EXPECT_THROW(benchreport::parse_result_file("a.txt", of_version(bad)), benchreport::ParseError)
        << bad;
  }
  TempDir dir;
  // Three runs, each its own figures: the same figures would be copies of one run.
  const auto run_at = [](double rate) { return membench_file(3, [=](int, int) { return rate; }); };
  write(dir.path() + "/old1.txt", run_at(60));
  write(dir.path() + "/old2.txt", run_at(61));
  write(dir.path() + "/new1.txt",
        replaced(run_at(62), "system 2022.02.17.\n", "system 2023.01.05.\n"));
  const JobResult summary =
      run_benchreport({"summary", "old1.txt", "new1.txt", "old2.txt"}, dir.path());
  ASSERT_EQ(summary.exit_status, 0) << summary.err;
  EXPECT_TRUE(summary.out.starts_with("2 runs of membench 2022.02.17 with 3 ranks\n"));
  EXPECT_NE(summary.out.find("\n1 run of membench 2023.01.05 with 3 ranks\n"), std::string::npos);
  const JobResult compare =
      run_benchreport({"compare", "old1.txt", "old2.txt", "--", "new1.txt"}, dir.path());
  ASSERT_EQ(compare.exit_status, 0) << compare.err;
  EXPECT_NE(compare.out.find("set-ups differ: program version: A 2022.02.17; B 2023.01.05\n"),
            std::string::npos)
      << compare.out;
  const JobResult same = run_benchreport({"compare", "old1.txt", "--", "old2.txt"}, dir.path());
  EXPECT_EQ(same.out.find("set-ups differ"), std::string::npos) << same.out;
  // The same figures under another version: one run's copies that disagree.
  write(dir.path() + "/edited.txt", replaced(run_at(60), "system 2022.02.17.\n", "system 2023.01.05.\n"));
  const JobResult edited = run_benchreport({"summary", "old1.txt", "edited.txt"}, dir.path());
  EXPECT_EQ(edited.exit_status, 2);
  EXPECT_EQ(edited.err,
            "benchreport: edited.txt: has the figures of \"old1.txt\" but differs in the version: "
            "copies of one run must agree\n");
  // A record names its version; it must be the banner's.
  write(dir.path() + "/new1.txt", of_version("2023.01.05"));
  write(dir.path() + "/new1.json", fixture_record());
  const JobResult joined = run_benchreport({"json", "new1.txt"}, dir.path());
  EXPECT_EQ(joined.exit_status, 2);
  EXPECT_NE(joined.err.find("new1.json: not the record of \"new1.txt\": it is a record of "
                            "version \"2022.02.17\", the file one of 2023.01.05"),
            std::string::npos)
      << joined.err;
}

// --keep-going: a partial file is named and left out, the others reported in full, exit 2.
TEST(BenchreportKeepGoing, APartialFileIsLeftOutAndNamed) {
  TempDir dir;
  write(dir.path() + "/good.txt", fixture_text());
  write(dir.path() + "/other.txt", membench_file(3, [](int, int) { return 60.0; }));
  write(dir.path() + "/cut.txt", first_lines(fixture_text(), 30));
  const std::string named =
      "benchreport: left out: cut.txt:31: the file ends here, but \"Multi-Thread Improvements: "
      "<times> times.\" should follow\n";
  const std::vector<std::vector<std::string>> commands = {
      {"json"}, {"csv"}, {"summary", "--json"}, {"hosts"}, {"compare", "good.txt", "--"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const JobResult alone = run_benchreport(concat(command, {"other.txt"}), dir.path());
    const JobResult strict = run_benchreport(concat(command, {"cut.txt", "other.txt"}), dir.path());
    EXPECT_EQ(strict.exit_status, 2);
    EXPECT_EQ(strict.out, "");
    const JobResult going =
        run_benchreport(concat(command, {"cut.txt", "--keep-going", "other.txt"}), dir.path());
    EXPECT_EQ(going.exit_status, 2);
    EXPECT_EQ(going.err, named);
    EXPECT_EQ(going.out, alone.out);
    EXPECT_FALSE(going.out.empty());
  }
  // With nothing left out, the command's own status.
  const JobResult faithful = run_benchreport({"json", "--keep-going", "good.txt"}, dir.path());
  EXPECT_EQ(faithful.exit_status, 0) << faithful.err;
}

// A directory reads the runs directly inside it, by their content, in the order of their names;
// standard input is read once.
TEST(BenchreportSources, ADirectoryAndStandardInputAreRead) {
  TempDir dir;
  const std::string runs = dir.path() + "/runs";
  ASSERT_EQ(mkdir(runs.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((runs + "/deeper").c_str(), 0755), 0);
  write(runs + "/deeper/b.txt", fixture_text());
  write(runs + "/z.txt", fixture_text());
  write(runs + "/z.json", fixture_record());
  write(runs + "/slurm-7.out",
        read_file(KELVARY_SOURCE_DIR "/tests/goldens/membench-2-ranks.console"));
  write(runs + "/notes.txt", "Quorvane :: not a banner\n");
  write(runs + "/job.sh", "#!/bin/sh\n");
  const JobResult r = run_benchreport({"json", "runs"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const nlohmann::json files = nlohmann::json::parse(r.out)["files"];
  ASSERT_EQ(files.size(), 2u) << r.out;
  EXPECT_EQ(files[0]["path"], "runs/slurm-7.out");
  EXPECT_EQ(files[0]["read_from"], "console");
  EXPECT_EQ(files[0]["ranks"], 2);
  EXPECT_EQ(files[1]["path"], "runs/z.txt");
  EXPECT_EQ(files[1]["read_from"], "result file");
  EXPECT_TRUE(files[1].contains("run_record"));
  const JobResult twice = run_benchreport({"json", "runs/", "runs/z.txt"}, dir.path());
  EXPECT_EQ(twice.exit_status, 2);
  EXPECT_TRUE(twice.err.starts_with("benchreport: runs/z.txt: the same file as \"runs//z.txt\"") ||
              twice.err.starts_with("benchreport: runs/z.txt: the same file as \"runs/z.txt\""))
      << twice.err;

  const auto piped = [&](const std::string& args) {
    JobOptions options;
    options.working_directory = dir.path();
    return run_job(
        {"/bin/sh", "-c", std::string(built::benchreport) + " " + args + " < runs/z.txt"}, options);
  };
  const JobResult in = piped("csv -");
  ASSERT_EQ(in.exit_status, 0) << in.err;
  const JobResult named = run_benchreport({"csv", "runs/deeper/b.txt"}, dir.path());
  // The same rows but for the path and the run's name, which are the input's.
  const std::string as_named = std::regex_replace(
      std::regex_replace(named.out, std::regex("\nruns/deeper/b\\.txt,"), "\n-,"),
      std::regex(",membench_b\\.txt\n"), ",membench_-\n");
  EXPECT_EQ(in.out, as_named);
  const JobResult both = piped("json - -");
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_TRUE(both.err.starts_with("benchreport: -: the same file as \"-\"")) << both.err;
}

// A file inside a directory that cannot be read might be a run: it is refused as it is named,
// and with --keep-going named and left out; never passed over without a word. Root reads every
// file, but not /proc/self/mem at address 0: a link to it is such a file for anyone.
TEST(BenchreportSources, AFileInADirectoryThatCannotBeReadIsRefusedAsNamed) {
  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  char byte = 0;
  const bool fails = fd >= 0 && ::read(fd, &byte, 1) < 0;
  if (fd >= 0) ::close(fd);
  if (!fails) GTEST_SKIP() << "reading /proc/self/mem does not fail here";
  TempDir dir;
  const std::string runs = dir.path() + "/runs";
  ASSERT_EQ(mkdir(runs.c_str(), 0755), 0);
  write(runs + "/a.txt", fixture_text());
  ASSERT_EQ(symlink("/proc/self/mem", (runs + "/b.txt").c_str()), 0);
  // A record that cannot be read is its result file's to refuse; alone it is no run.
  ASSERT_EQ(symlink("/proc/self/mem", (runs + "/c.json").c_str()), 0);
  const std::string refused = "runs/b.txt: reading it failed: Input/output error\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
    bool output;
  } cases[] = {
      {{"json", "runs/b.txt"}, "benchreport: " + refused, false},
      {{"json", "runs"}, "benchreport: " + refused, false},
      {{"csv", "runs"}, "benchreport: " + refused, false},
      {{"json", "--keep-going", "runs"}, "benchreport: left out: " + refused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const JobResult r = run_benchreport(c.args, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("\"runs/a.txt\"") != std::string::npos, c.output) << r.out;
  }
}

}  // namespace
