// benchreport: the files of real runs read back number by number, one golden JSON, malformed
// files refused with their line, the statistics on small fixtures, and the chart's SVG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <nlohmann/json.hpp>
#include "number_text.h"
#include "outputs.h"
#include "run_statistics.h"
#include "mann_whitney.h"
#include "result_parser.h"
#include "support/job_runner.h"
#include "support/program_reports.h"
#include "support/synthetic_files.h"

using namespace test_support;
using benchreport::Figure;
using benchreport::ResultFile;

namespace {

// KELVARY_SOURCE_DIR is a string literal from the build, so the two literals join at compile time
// and the path does not depend on the directory the tests start in.
const std::string fixtures = KELVARY_SOURCE_DIR "/tests/report_fixtures";
// The fixture's name as membench gave it.
const std::string fixture_name =
    "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 02:17:47 2026\n @ vm.txt";

std::string fixture_text() { return read_file(fixtures + "/membench-3-ranks.txt"); }

// Binary mode keeps every byte as given, which the cases with control characters and broken UTF-8
// rely on. The stream is a temporary, so it is flushed and closed at the end of the statement, and
// a process started next sees the whole text.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the built program in the given directory, so tests pass short relative names and can
// compare messages and output that repeat those names without a temporary path in them. A run that
// hangs is bounded by the 60 seconds.
JobResult benchreport(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> command{BENCHREPORT};
  command.insert(command.end(), args.begin(), args.end());
  JobOptions options;
  options.working_directory = directory;
  options.time_limit_seconds = 60;
  return run_job(command, options);
}

// Changes the first occurrence and leaves later ones alone; the line numbers in the malformed
// cases depend on that. Throwing when the text is absent keeps a case from silently testing the
// unchanged fixture after the fixture is edited.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the fixture has no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

// Every figure against the line it names: the line says it in its place, and the value is the
// printed text times the scale of that line's unit.
class FigureCheck {
 public:
  // Keeps a reference to the lines, so the vector must outlive the checker. expect_read_back
  // declares the lines before the checker for this reason.
  explicit FigureCheck(const std::vector<std::string>& lines) : lines_(lines) {}

  // Figure lines count from 1. The two range checks come first because the line is indexed right
  // after them; when one fails, it leaves this function but not the caller, which goes on to the
  // next figure. Only the end of the line is compared, so a worker's prefix with rank and host has
  // to be checked by the caller.
  void expect(const Figure& f, const std::string& before, const std::string& after, double scale) {
    ASSERT_GE(f.line, 1);
    ASSERT_LE(f.line, static_cast<int>(lines_.size()));
    const std::string& line = lines_[f.line - 1];
    EXPECT_TRUE(line.ends_with(before + f.printed + after))
        << "line " << f.line << ": \"" << line << "\"";
    const double printed = std::strtod(f.printed.c_str(), nullptr);
    // The tolerance is relative, about four to five units of double rounding, so it allows for a
    // different order of multiplication but not for a lost digit. A printed 0 gets a tolerance of
    // 0 and must come back as exactly 0.
    EXPECT_NEAR(f.value, printed * scale, std::abs(printed * scale) * 1e-15) << "line " << f.line;
    // The line is marked even when its text or value was wrong, so one bad figure is not reported
    // a second time as a line nobody read.
    covered.insert(f.line);
  }
  // For figures that a line may lack. An empty one fails here with the expected wording as its
  // label; otherwise the dereferenced figure goes to the overload above, which does the comparing
  // and the marking.
  void expect(const std::optional<Figure>& f, const std::string& before, const std::string& after,
              double scale) {
    ASSERT_TRUE(f.has_value()) << before;
    expect(*f, before, after, scale);
  }

  // The 1-based numbers of the lines that gave a figure. expect_read_back compares them with the
  // lines of the text to find numbers the parser passed over.
  std::set<int> covered;

 private:
  const std::vector<std::string>& lines_;
};

// Reads the file back and ties each number to its line; every line with a figure is read.
void expect_read_back(const ResultFile& file, const std::string& text,
                      const std::vector<std::string>& hosts, const ProgramFacts& program) {
  // Works in two directions. First each parsed figure is looked up in its line, which catches
  // wrong values and wrong line numbers; then the lines themselves are scanned for digits, which
  // catches figures the parser left out. Hosts is indexed by rank and needs an entry for each
  // rank.
  const std::vector<std::string> lines = split_lines(text);
  FigureCheck check(lines);
  for (const benchreport::WorkloadFigures& w : file.workloads) {
    SCOPED_TRACE(w.title);
    // Turns the printed unit into plain units per second: with millions the scale is 1e6, so a
    // printed 70.6132 must have the value 70613200. Seconds, MB/sec and improvements are printed
    // unscaled and are checked with 1.
    const double scale = w.printed_scale;
    const std::string unit = " " + w.printed_unit;
    if (w.single_phase) {
      check.expect(w.single_phase->seconds, "The system spent: ", " Secs. ", 1);
      check.expect(w.single_phase->rate, "It was: ", unit, scale);
      if (w.single_phase->mib_per_second)
        check.expect(w.single_phase->mib_per_second, "it was: ", " MB/sec.", 1);
    }
    const bool multi = file.ranks > 1;
    // A program may name one workload that has no lines per worker and no improvement. Its overall
    // and mean are still checked below. When the program names none, the first half of the
    // condition is true and the title is not compared.
    const bool per_worker =
        !program.workers_only_workload || w.title != program.workers_only_workload;
    // Rank 0 does the single phase and is not a worker, so 3 ranks give 2 workers, and a run of 1
    // rank gives none. The count is asserted because the loop below would accept a short list
    // without complaint.
    ASSERT_EQ(w.workers.size(), multi && per_worker ? file.ranks - 1u : 0u);
    for (const auto& worker : w.workers) {
      const std::string prefix = "Thread:" + std::to_string(worker.rank) + " @" + worker.host + " ";
      EXPECT_EQ(worker.host, hosts[worker.rank]);
      // The checker compares only how a line ends, so the start with rank and host is compared
      // here. For the rate line the whole text is compared instead, which shows that nothing
      // stands between the host and the figure, even when the host name has blanks in it.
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
  // The first three lines are skipped because the third holds the rank count, a number that is not
  // a figure. Worker lines are left out as well: their ranks and host names contain digits, and
  // the loop over the workers has already checked them. The index counts from 0 and the covered
  // lines from 1, hence the + 1.
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (std::any_of(lines[i].begin(), lines[i].end(), ::isdigit) &&
        !lines[i].starts_with("Thread:")) {
      EXPECT_TRUE(check.covered.count(static_cast<int>(i) + 1))
          << "line " << i + 1 << " was not read: " << lines[i];
    }
  }
}

// One run of a real program, started through MPI. If hosts is filled, it needs one name per rank,
// because the names are looked up by rank when the file is checked.
struct RealRun {
  const char* name;
  const ProgramFacts* program;  // a pointer: g++ 12 miscompiles such arrays with a reference
  const char* binary;
  int ranks;
  std::vector<std::string> hosts;  // empty: the machine's own name for every rank
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// its type. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const RealRun& r, std::ostream* os) { *os << r.name; }

// 13 characters and 242 times n make 255, the host length that the limit on the longest line is
// reckoned with. It must stay above real_runs, which copies it: objects in one source file are
// initialised in the order of their definitions.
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

// Runs the program, parses the file it has just written, and checks that file against itself,
// since the measured numbers differ from run to run. What is known beforehand, such as program,
// rank count, hosts and zone, is compared directly.
TEST_P(RealFile, EveryFigureIsReadFromItsLine) {
  const RealRun& r = GetParam();
  std::vector<std::string> hosts = r.hosts;
  std::vector<std::string> launcher_args;
  if (hosts.empty()) {
    hosts.assign(r.ranks, local_host_name());
  } else {
    std::string names;
    // The names are joined with a bar, as in "node one|...|a b  c|gpu-07", so blanks within a
    // name, even two in a row, stay part of it. The launcher's -x hands the list and the preloaded
    // library to the ranks through the environment.
    for (const auto& h : hosts) names += (names.empty() ? "" : "|") + h;
    launcher_args = {"-x", "LD_PRELOAD=" INTERPOSER_PRELOAD, "-x", "FIXTURE_NAMES=" + names};
  }
  TempDir dir;
  const ProgramRun run =
      run_in_directory(mpi_command(r.ranks, r.binary, launcher_args), dir.path());
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  // Exactly one file must appear, whatever the number of ranks. This has to be an ASSERT because
  // the first entry is used right below.
  ASSERT_EQ(run.files.size(), 1u);

  // The parser takes name and text apart: host and zone are read from the name, the figures from
  // the text. No file is opened here, so the text is the one the run helper read back.
  const ResultFile file =
      benchreport::parse_result_file(dir.path() + "/" + run.files[0], run.file_text);
  EXPECT_EQ(file.program, r.program->name);
  EXPECT_EQ(file.ranks, r.ranks);
  EXPECT_EQ(file.workloads.size(), static_cast<std::size_t>(r.program->workloads_with(r.ranks)));
  EXPECT_EQ(file.host, hosts[0]);
  EXPECT_EQ(file.zone, "UTC");
  ASSERT_TRUE(file.start_time.has_value());
  // The whole string must have this form, with no zone at its end, since the zone is a field of
  // its own. A name with "Tue Dec 22 02:17:47 2026" corresponds to 2026-12-22T02:17:47.
  EXPECT_TRUE(std::regex_match(*file.start_time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  expect_read_back(file, run.file_text, hosts, *r.program);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits, or GoogleTest stops at registration.
INSTANTIATE_TEST_SUITE_P(Runs, RealFile, ::testing::ValuesIn(real_runs),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that found its name taken in the same second added " (N)", N >= 2, before ".txt".
TEST(BenchreportFileName, RankZerosHostComesWithoutTheRunNumber) {
  const std::string stem =
      "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 02:17:47 2026\n @ ";
  // Only a last group that the programs could have written is cut off. "(1)" stays because
  // numbering begins at 2, "(02)" because of its leading zero, "()" and "(x2)" because they are
  // not numbers; "vm (3) (2)" loses the (2) alone and leaves the host "vm (3)".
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
  // The file is stored under the full name a run would give it, newline included, because the
  // parser takes host, zone and start time from the name. The name is passed relative to the
  // directory, so the golden text holds no temporary path.
  write(dir.path() + "/" + fixture_name, fixture_text());
  const JobResult r = benchreport({"json", fixture_name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(fixtures + "/membench-3-ranks.json"));
}

TEST(BenchreportCsv, HasARowPerFileWorkloadPhaseAndRank) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  // The same file is given twice on purpose: inputs are not merged, so the rows come out once per
  // argument.
  const JobResult r = benchreport({"csv", "run.txt", "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto rows = split_lines(r.out);
  // Per file and workload: single, 2 workers, overall, mean.
  ASSERT_EQ(rows.size(), 1 + 2 * 3 * 5u);
  EXPECT_EQ(
      rows[0],
      "path,program,ranks,workload,unit,phase,rank,host,seconds,rate,mib_per_second,improvement");
  // The printed 70.6132 millions appear as 70613200 in plain allocations per second. The host of
  // rank 0 is empty because "run.txt" does not follow the programs' naming, and a worker's host
  // would come from its own line.
  EXPECT_EQ(
      rows[1],
      "run.txt,membench,3,Power of Memory Allocation.,allocations/s,single,0,,0.237593,70613200,,");
  EXPECT_EQ(rows[3],
            "run.txt,membench,3,Power of Memory Allocation.,allocations/s,worker,2,rack 3 / "
            "gpu-07,0.259301,64701700,,");
  // The first workload fills rows 1 to 5, so the second starts at row 6 with its single phase, has
  // its workers in rows 7 and 8 and its overall in row 9. The figures agree with each other:
  // 52232900 * 32 / 1048576 is 1594.02.
  EXPECT_EQ(rows[9],
            "run.txt,membench,3,Low speeds:,executions/s,overall,,,,52232900,1594.02,2.43647");
}

// Malformed files: exit status 2, the file and line named, and nothing on standard output even
// when a good file comes first.
struct Malformed {
  // The message starts with the line number and is looked for as a part of standard error, so a
  // case may stop before the end of a long message.
  const char* name;
  std::string text;
  std::string message;  // after "<file>:"
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

// Returns the first n lines with their line ends, so a text cut this way ends cleanly and the
// parser must complain about line n + 1. The text must have at least n line ends: a failed search
// gives npos, and adding 1 would start again at 0.
std::string first_lines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

const std::vector<Malformed>& malformed_cases() {
  // The good text must be built before the table, which makes its cases from it. Being local to
  // the function, both are created at the first call and then shared.
  static const std::string good = fixture_text();
  // The contradiction cases must go well beyond rounding, because the good fixture does not
  // recompute exactly either. 16777216 / 0.237593 rounds to 70.6133 millions while the file prints
  // 70.6132, and 119.55 / 2 is 59.775 against a printed 59.7748. Both are accepted, since the
  // printed inputs are rounded themselves; 70.7 and 59.8 are not.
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
  // The good file comes first on the command line, so a program that printed each file as soon as
  // it was parsed would leave output behind and fail the check for empty output.
  write(dir.path() + "/good.txt", fixture_text());
  write(dir.path() + "/bad.txt", m.text);
  for (const char* command : {"json", "csv", "summary"}) {
    const JobResult r = benchreport({command, "good.txt", "bad.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    // The file name and the message join to "benchreport: bad.txt:9: ...", with the message
    // bringing the line number. The name is the one given on the command line, not a full path.
    EXPECT_NE(r.err.find("benchreport: bad.txt:" + m.message), std::string::npos)
        << command << ": " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchreportInput, MissingFileIsRefused) {
  TempDir dir;
  const JobResult r = benchreport({"json", "missing.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  // The whole of standard error is compared, so the message must be a single line without anything
  // before or after it.
  EXPECT_EQ(r.err, "benchreport: missing.txt: cannot be read: No such file or directory\n");
}

// Inputs no result file can be: refused at once, with a short message, without reading them
// whole (their peak memory is in the closing note of the change, not an assertion).
TEST(BenchreportInput, WhatNoResultFileCanBeIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/a directory").c_str(), 0755), 0);
  // One line of 50 million characters: the reader has to give up at the limit on line length and
  // cannot wait for the line end. /dev/zero below has no line end at all and never stops, so its
  // size cannot be asked beforehand either.
  write(dir.path() + "/long-line.txt", std::string(50'000'000, 'x') + "\n");
  // Whole copies of the fixture, so no line is too long and only the limit on the size of a file
  // can refuse this input.
  std::string big = fixture_text();
  while (big.size() < 30'000'000) big += fixture_text();
  write(dir.path() + "/big.txt", big);
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"a directory", "benchreport: a directory: is a directory\n"},
      {"/dev/zero", "/dev/zero:1: longer than any line of a result file ("},
      {"long-line.txt", "long-line.txt:1: longer than any line of a result file ("},
      {"big.txt", "big.txt: larger than any result file ("},
  };
  for (const auto& c : cases) {
    const JobResult r = benchreport({"json", c.input}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << ": " << r.err;
    // Bounds the message itself: repeating the offending line would put up to 50 million
    // characters on the terminal.
    EXPECT_LT(r.err.size(), 300u) << c.input << ": " << r.err;
  }
  // With membench's unit, such a rate line has 13 characters up to the @, 255 of host, a blank, 8
  // for "It was: " and 26 of unit, 303 in all before the figure is counted.
  const benchreport::ResultFileLimits& limits = benchreport::result_file_limits();
  // A worker's rate line at rank 4095 with a 255-character host, and every line at 4096 ranks.
  EXPECT_EQ(limits.longest_line, 316u);
  // The product is 1,474,200 bytes, a floor that keeps a report at the largest rank count
  // readable. The ceiling on the next line keeps the limit itself from growing until it no longer
  // protects against huge inputs.
  EXPECT_GT(limits.largest_file, 4095u * 3 * 3 * 40);
  EXPECT_LT(limits.largest_file, 50'000'000u);
}

// Result files made by the tests' own templates: runs with chosen rates.
const HostOfRank default_hosts = [](int r) { return "node" + std::to_string(r); };

// membench's rates, in millions per second, per workload and rank (rank 0: its single phase).
using Rates = std::function<double(int workload, int rank)>;

// The template takes seconds, so each rate is turned round: 16777216 allocations at 70 million per
// second take 0.239674 seconds. An infinite rate becomes 0 seconds. The count is the one the
// parser checks rates against, so made files pass its arithmetic.
std::string membench_file(int ranks, const Rates& rates, const HostOfRank& hosts = default_hosts) {
  return synthetic_result_file(
      membench, ranks, [&](int w, int r) { return 16777216.0 / (rates(w, r) * 1e6); }, hosts);
}

// Writes runs into a directory and returns their names.
std::vector<std::string> write_runs(const TempDir& dir, const std::string& prefix,
                                    const std::vector<std::string>& texts) {
  // The names count up from 0 in the order of the texts, as run0.txt, run1.txt, and are relative
  // to the directory. They can go straight into a command that runs there, and tests can name a
  // run by its index.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    names.push_back(prefix + std::to_string(i) + ".txt");
    write(dir.path() + "/" + names.back(), texts[i]);
  }
  return names;
}

// The first list is taken by value and returned longer, so calls can be nested to build a command
// line from left to right.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each text stands somewhere in the output.
void expect_holds(const std::string& out, std::initializer_list<std::string> texts) {
  for (const std::string& text : texts)
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST(BenchreportSummary, GroupsRunsByRankCountAndGivesMinMedianMaxSpreadAndStragglers) {
  TempDir dir;
  // Three runs of 3 ranks: the single phase at 60, 70 and 65; rank 1 at 40, 50 and 58.
  const double single[] = {60, 70, 65}, rank1[] = {40, 50, 58};
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i)
    texts.push_back(membench_file(3, [&](int, int r) {
      return r == 0 ? single[i] : r == 1 ? rank1[i] : 60.0;
    }));
  // A run with another rank count must form a group of its own; its rate of 30 would otherwise
  // pull down the figures of the runs with 3 ranks.
  texts.push_back(membench_file(4, [](int, int) { return 30.0; }));
  const std::vector<std::string> runs = write_runs(dir, "run", texts);
  const JobResult r = benchreport(concat({"summary"}, runs), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The spread of rank 1 is its range over its median, (58 - 40) / 50 = 36 %. In the third run
  // rank 1 has 58 against a median worker of 59, about 98 %, so the first run alone gives a
  // straggler.
  EXPECT_TRUE(
      r.out.starts_with("3 runs of membench with 3 ranks\n\nPower of Memory Allocation. (Millions "
                        "Allocations/sec.)\n"))
      << r.out;
  // The median of two workers is their mean: 40 is 80 % of (40 + 60) / 2, 50 is 90.9 % of 55.
  expect_holds(r.out, {"  single phase  60          65          70          3\n",
                       "    rank 1     min 40        median 50        max 58        spread 36 %\n",
                       "  stragglers (below 90 % of their run's median worker):\n"
                       "    rank 1 @node1: 40, 80 % of the median worker 50, in \"run0.txt\"\n\n",
                       "\n1 run of membench with 4 ranks\n"});

  const JobResult j = benchreport(concat({"summary", "--json"}, runs), dir.path());
  ASSERT_EQ(j.exit_status, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  ASSERT_EQ(doc["groups"].size(), 2u);
  EXPECT_EQ(doc["groups"][0]["ranks"], 3);
  // JSON gives plain units per second, so the median of 60, 70 and 65 million is 65e6, where the
  // text output shows 65 in the printed unit.
  EXPECT_EQ(doc["groups"][0]["workloads"][0]["series"][0]["median"], 65e6);
  EXPECT_EQ(doc["groups"][0]["workloads"][0]["stragglers"][0]["rank"], 1);
}

TEST(BenchreportSummary, InfiniteRatesAreCountedApartNotInTheMedian) {
  TempDir dir;
  // In the second run rank 0 takes 0 seconds, so its single phase has no finite rate. The median
  // must then come from the first run alone, 60, while the count still says that there were 2
  // runs.
  const std::vector<std::string> runs =
      write_runs(dir, "run",
                 {membench_file(2, [](int, int) { return 60.0; }),
                  membench_file(2, [](int, int r) { return r == 0 ? INFINITY : 70.0; })});
  const JobResult r = benchreport(concat({"summary"}, runs), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("  single phase  60          60          60          2 (1 not finite)\n"),
            std::string::npos)
      << r.out;
  // No infinite value may leak into a ratio or a mean anywhere else in the output either, so the
  // whole text is searched.
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
}

// Runs of membench whose every rate is base + step * i for run i.
std::vector<std::string> membench_runs(int ranks, int count, double base, double step) {
  // Five runs from 60 in steps of 1 are 60 to 64 with the median 62. Runs of one call are all
  // distinct when the step is not 0, so ranks have no ties within a side.
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(membench_file(ranks, [=](int, int) { return base + step * i; }));
  return texts;
}

// One comparison: the texts of both sides, the exit status, and what must be found in the output
// and in the error text. A side holds file contents; the test itself writes them to disk.
struct CompareCase {
  const char* name;
  std::vector<std::string> a, b;
  int exit_status;
  std::vector<std::string> out;  // texts the output holds
  const char* err = "";
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CompareCase>& compare_cases() {
  // Three workloads with two tested series each make the 6 tests. The mean is shown without a p:
  // at equal rank counts it is the overall rate over a fixed number of workers, so testing it
  // would only repeat a test. B/A is the ratio of the medians, 72 / 62 = 1.16129. The interleaved
  // sides, 60 to 70 and 61 to 71 in steps of 2, have enough runs but overlap throughout.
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
       {read_file(fixtures + "/procbench-1-rank.txt")},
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
  // Gives "compare a0.txt a1.txt ... -- b0.txt ...". The two dashes alone divide the sides, and
  // the prefixes keep the files of one side from overwriting those of the other in the shared
  // directory.
  const std::vector<std::string> args = concat(
      concat(concat({"compare"}, write_runs(dir, "a", c.a)), {"--"}), write_runs(dir, "b", c.b));
  const JobResult r = benchreport(args, dir.path());
  EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
  for (const std::string& text : c.out) {
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  }
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // A refused comparison must leave standard output empty, so that a partial result is not taken
  // for a verdict.
  if (c.exit_status != 0) {
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchreportCompare, ::testing::ValuesIn(compare_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The suite can share its name with the fixture above, because the parameterised tests are
// registered as Cases/BenchreportCompare.
TEST(BenchreportCompare, JsonHoldsEachVerdictWithItsFigures) {
  TempDir dir;
  const std::vector<std::string> args =
      concat(concat(concat({"compare", "--json"}, write_runs(dir, "a", membench_runs(3, 5, 60, 1))),
                    {"--"}),
             write_runs(dir, "b", membench_runs(3, 5, 70, 1)));
  const JobResult r = benchreport(args, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["tests"], 6);
  const auto& single = doc["pairs"][0]["workloads"][0]["series"][0];
  EXPECT_EQ(single["verdict"], "B is better");
  EXPECT_EQ(single["runs_a"], 5);
  // The raw p, 0.0079, is kept beside the verdict, which rests on the value adjusted for all 6
  // tests, 0.0476.
  EXPECT_NEAR(single["p_unadjusted"].get<double>(), 2.0 / 252, 1e-12);
  EXPECT_EQ(single["median_b"], 72e6);
}

// Known answers: wholly apart samples have p = 2 / C(n + m, n); equal samples p = 1.
TEST(RankTests, MannWhitneyAndHolmGiveTheKnownAnswers) {
  using benchreport::mann_whitney_p;
  // Six values can be split three against three in C(6, 3) = 20 ways, and two of them are wholly
  // apart, one in each direction: 2 / 20 = 0.1.
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {4, 5, 6}), 0.1, 1e-12);
  EXPECT_NEAR(mann_whitney_p({1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}), 2.0 / 252, 1e-12);
  // The sides swapped must give the same p, because the test is two-sided. Which side is better
  // has to come from the figures, not from p.
  EXPECT_NEAR(mann_whitney_p({6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}), 2.0 / 252, 1e-12);
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {1, 2, 3}), 1.0, 1e-12);
  // Ties take mid-ranks: three 1s against three 2s are as far apart as 3 values can be.
  EXPECT_NEAR(mann_whitney_p({1, 1, 1}, {2, 2, 2}), 0.1, 1e-12);
  // One value shared: A {1, 2, 3} against B {3, 4, 5}; of the 20 splits of ranks
  // 1, 2, 3.5, 3.5, 5, 6, the 4 with sums 6.5 or below or 14.5 or above are as far.
  EXPECT_NEAR(mann_whitney_p({1, 2, 3}, {3, 4, 5}), 4.0 / 20, 1e-12);
  // Beyond 50 a side, the normal approximation: 60 against 60 wholly apart.
  std::vector<double> low(60), high(60);
  // The sides are 0 to 59 and 100 to 159. U is 0 against an expected 1800 with a standard
  // deviation of about 190.5, more than 9 deviations away, so the bound leaves ample room.
  for (int i = 0; i < 60; ++i) low[i] = i, high[i] = 100 + i;
  EXPECT_LT(mann_whitney_p(low, high), 1e-15);
  // The smallest p that two sides of these sizes can reach, 0.0286 for four a side. Times 6 tests
  // it is 0.171, above 5 % however far apart the runs are, which is why such a comparison is
  // called too few runs.
  EXPECT_NEAR(benchreport::smallest_p(4, 4), 2.0 / 70, 1e-12);
  EXPECT_NEAR(benchreport::smallest_p(6, 6), 2.0 / 924, 1e-12);
  // Holm multiplies the smallest p by 3, the next by 2 and the last by 1, and lets no value fall
  // below the one before it: 0.03, 0.06, and 0.04 raised to 0.06. The results stand in the order
  // of the input, not sorted.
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
  // Rank 0 is not a worker, so node1 counts with rank 1 alone. In the first two runs the workers
  // have 60, 48, 48, 60 and 60, whose median is 60, and node2 stands at 80 %. The third run has it
  // at 100 %, so its median over the runs is still 80 % and it is flagged.
  for (int i = 0; i < 3; ++i)
    texts.push_back(membench_file(
        6, [=](int, int r) { return (r == 2 || r == 3) && i < 2 ? 48.0 : 60.0; }, hosts));
  const std::vector<std::string> runs = write_runs(dir, "run", texts);
  const JobResult r = benchreport(concat({"hosts"}, runs), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.err;
  expect_holds(
      r.out, {"  node2                   2      80 %        80 %        in 2 of 3 runs   FLAGGED\n",
              "  node1                   1      100 %       100 %       in 0 of 3 runs\n",
              "flagged hosts (median below 90 % of their runs' median worker):\n"
              "  node2: High speeds:, Low speeds:, Power of Memory Allocation.\n"});
  const JobResult j = benchreport(concat({"hosts", "--json"}, runs), dir.path());
  // The exit status carries the finding in both output forms, so a script can act on 3 without
  // reading the output. The JSON document is complete all the same.
  EXPECT_EQ(j.exit_status, 3);
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["programs"][0]["flagged"][0]["host"], "node2");

  // The third run is the one in which all ranks are equally fast. Alone it must give status 0 and
  // say "none" outright.
  const JobResult healthy = benchreport({"hosts", runs[2]}, dir.path());
  EXPECT_EQ(healthy.exit_status, 0) << healthy.err;
  EXPECT_NE(
      healthy.out.find("flagged hosts (median below 90 % of their runs' median worker): none\n"),
      std::string::npos)
      << healthy.out;
}

// Well-formed XML (xmllint), a panel per workload and a bar per worker; host names escaped.
TEST(BenchreportChart, IsWellFormedSvgWithABarPerWorker) {
  TempDir dir;
  // All occurrences are replaced here, unlike in replaced(), so the host is the same on every line
  // of the worker. In the default replacement syntax a bare & is an ordinary character; only $&
  // would stand for the match.
  write(dir.path() + "/run.txt",
        std::regex_replace(fixture_text(), std::regex("@node two "), "@<a&b> "));
  const JobResult r = benchreport({"chart", "run.txt", "-o", "chart.svg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // xmllint only parses the file and prints no copy of it; a status other than 0 means that the
  // XML is broken. The tests need the tool installed.
  const JobResult lint = run_job({"xmllint", "--noout", dir.path() + "/chart.svg"});
  EXPECT_EQ(lint.exit_status, 0) << lint.err;
  const std::string svg = read_file(dir.path() + "/chart.svg");
  // Counts occurrences without overlap by stepping over each match. The text to look for must not
  // be empty, or the position would never move.
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = svg.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  // The fixture has 3 workloads and 3 ranks, so 3 panels with 2 bars each. The mean and the single
  // phase are drawn once per panel.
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
  // Only run.txt may be left, so neither the chart nor a temporary file stays behind. Status 1
  // marks a failure to write, whereas bad input or usage gives 2.
  EXPECT_EQ(dir.files().size(), 1u);
}

}  // namespace

namespace {

// Every file the programs wrote for the goldens (a clock in fixed steps) holds its arithmetic.
TEST(BenchreportInput, TheGoldenRunsAreFaithfulResultFiles) {
  const std::string goldens = KELVARY_SOURCE_DIR "/tests/goldens/";
  for (const char* run : {"procbench-1-ranks", "procbench-2-ranks", "procbench-4-ranks",
                          "membench-1-ranks", "membench-2-ranks", "membench-4-ranks"}) {
    // The name a run chose is stored beside its text, under .name and .file, because the parser
    // needs the name for host, zone and time.
    const std::string name = read_file(goldens + run + ".name");
    // The parser reports a bad file by throwing. Catching it here ties the message to its run and
    // lets the loop go on with the others.
    try {
      const ResultFile file =
          benchreport::parse_result_file(name, read_file(goldens + run + ".file"));
      EXPECT_EQ(file.host, "node0") << run;
    } catch (const std::exception& e) {
      ADD_FAILURE() << run << ": " << e.what();
    }
  }
}

// -o never turns what it names into something else.
TEST(BenchreportOutput, SymlinksAreFollowedAndDevicesAndFifosWrittenThrough) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  const auto chart_to = [&](const std::string& out) {
    return benchreport({"chart", "run.txt", "-o", out}, dir.path());
  };
  // A symbolic link stays one; its target is replaced, keeping its mode.
  write(dir.path() + "/target.svg", "old");
  // 0640 differs from what a new file gets under the common umask of 022, which is 0644, so a
  // target replaced without copying its mode would show.
  chmod((dir.path() + "/target.svg").c_str(), 0640);
  // The link's target is relative and is resolved from the directory of the link, here the same as
  // the working directory.
  ASSERT_EQ(symlink("target.svg", (dir.path() + "/link.svg").c_str()), 0);
  JobResult r = chart_to("link.svg");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  struct stat about {};
  // lstat looks at the link itself, while the stat below follows a name to its target. A link that
  // had been replaced by a regular file would fail the check after this one.
  ASSERT_EQ(lstat((dir.path() + "/link.svg").c_str(), &about), 0);
  EXPECT_TRUE(S_ISLNK(about.st_mode));
  ASSERT_EQ(stat((dir.path() + "/target.svg").c_str(), &about), 0);
  // The mask drops the bits for the type of file and keeps the permissions with the setuid, setgid
  // and sticky bits.
  EXPECT_EQ(about.st_mode & 07777, 0640u);
  EXPECT_TRUE(read_file(dir.path() + "/target.svg").starts_with("<?xml"));

  // A character device stays one (as root, /dev/null would otherwise become an SVG file).
  r = chart_to("/dev/null");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(stat("/dev/null", &about), 0);
  EXPECT_TRUE(S_ISCHR(about.st_mode));

  // A FIFO is written through to its reader.
  const std::string fifo = dir.path() + "/chart.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader has to be started before the chart is written, because opening a FIFO for writing
  // blocks until someone opens it for reading. cat ends when the writer closes its end, and
  // finish() then hands over what it read.
  InteractiveJob reader(
      {"cat", fifo}, {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30}, false);
  r = chart_to("chart.fifo");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(reader.finish().out.starts_with("<?xml"));

  // Standard output.
  r = chart_to("-");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("<?xml"));

  // A name near the file system's limit still works: the temporary name is short.
  const std::string long_name = std::string(250, 'c') + ".svg";
  r = chart_to(long_name);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir.path() + "/" + long_name).starts_with("<?xml"));
  // Checked once after all the outputs above, so a temporary file left by any of them in this
  // directory is found here.
  for (const std::string& f : dir.files()) EXPECT_FALSE(f.starts_with(".benchreport-")) << f;
}

TEST(BenchreportOutput, ADirectoryOrAnInputIsRefused) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  ASSERT_EQ(mkdir((dir.path() + "/charts").c_str(), 0755), 0);
  // A second name for the input. The program has to recognise the file behind the name, and
  // comparing the two arguments as text would not do.
  ASSERT_EQ(symlink("run.txt", (dir.path() + "/alias.svg").c_str()), 0);
  const struct {
    const char* output;
    const char* message;
  } cases[] = {
      {"charts",
       "benchreport: cannot write \"charts\": it is neither a regular file, a FIFO nor a "
       "character device\n"},
      {"run.txt", "benchreport: cannot write \"run.txt\": it is the input \"run.txt\"\n"},
      {"alias.svg", "benchreport: cannot write \"alias.svg\": it is the input \"run.txt\"\n"},
  };
  for (const auto& c : cases) {
    const JobResult r = benchreport({"chart", "run.txt", "-o", c.output}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.output;
    EXPECT_EQ(r.err, c.message);
  }
  // The refusals must come before anything is opened for writing, since that could already empty
  // the input.
  EXPECT_EQ(read_file(dir.path() + "/run.txt"), fixture_text());
}

// Every message names benchreport; a failed write to standard output is an error.
TEST(BenchreportCommandLine, MessagesVersionAndFailedWrites) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  // The JobResult is reused for each command, so the checks on it must stand before the next
  // assignment.
  JobResult r = benchreport({"jsn", "run.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "benchreport: unknown subcommand \"jsn\"; see benchreport --help\n");
  r = benchreport({}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.err.starts_with("benchreport: ")) << r.err;
  r = benchreport({"json"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.err.starts_with("benchreport: ")) << r.err;
  r = benchreport({"--version"}, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "benchreport 2022.02.17\n");
  // Writing to /dev/full fails as if the disk were full, and >&- starts the program with standard
  // output closed. Buffered output may fail only when it is flushed, so the program has to look at
  // the result of that too.
  for (const char* redirect : {"> /dev/full", ">&-"}) {
    // The argument after the script becomes $0 in the shell, so the program's path needs no
    // quoting of its own, even if it has blanks.
    r = run_job({"sh", "-c", std::string("\"$0\" json run.txt ") + redirect, BENCHREPORT},
                {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
    EXPECT_EQ(r.exit_status, 1) << redirect;
    EXPECT_TRUE(r.err.starts_with("benchreport: writing standard output failed: ")) << r.err;
  }
}

// Bytes that are not UTF-8, in a file name and a host name: JSON stays valid UTF-8, each such
// byte the character of its value; the chart stays valid XML; CSV keeps the bytes.
TEST(BenchreportOutput, BytesThatAreNotUtf8) {
  TempDir dir;
  const std::string name = "run-\xff-\xc3\xa9.txt";  // an invalid byte, then a valid "é"
  // A worker's host must agree on its two lines, so both are changed. The replacement touches the
  // first of each, which are those of the first workload; that is why the checks below look at
  // workload 0.
  write(dir.path() + "/" + name,
        replaced(replaced(fixture_text(), "@node two This", "@n\xfe\x80 This"), "@node two It",
                 "@n\xfe\x80 It"));
  JobResult r = benchreport({"json", name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);  // throws on invalid UTF-8
  // The lone byte ff becomes the character U+00FF, written c3 bf, while the valid pair c3 a9 is
  // kept as one character and not converted byte by byte. In the host, fe becomes c3 be and 80
  // becomes c2 80.
  EXPECT_EQ(doc["files"][0]["path"], "run-\xc3\xbf-\xc3\xa9.txt");
  EXPECT_EQ(doc["files"][0]["workloads"][0]["workers"][0]["host"], "n\xc3\xbe\xc2\x80");
  r = benchreport({"csv", name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // CSV passes the name through unchanged, so these are the two bytes of the file.
  EXPECT_NE(r.out.find(",n\xfe\x80,"), std::string::npos);
  r = benchreport({"chart", name, "-o", "chart.svg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const JobResult lint = run_job({"xmllint", "--noout", dir.path() + "/chart.svg"});
  EXPECT_EQ(lint.exit_status, 0) << lint.err;
}

}  // namespace

namespace {

// A chart stays readable from a few workers to 4096 ranks: bars, then a mark per host, then the
// hosts' distribution; the slowest ranks named. The inputs are the tests' own templates, with
// four ranks a host and every 37th rank slow. KELVARY_KEEP_CHARTS=dir keeps them to look at.
TEST(BenchreportChart, StaysReadableFromTwoTo4096Ranks) {
  // The expected marks per size. Bars count workers, so 16 ranks give 15; circles count hosts, so
  // 256 ranks at four a host give 64; the curve is a single line however many hosts there are.
  struct Size {
    int ranks;
    const char* marks;  // what each worker or host is drawn as
    std::size_t count;  // how many of them in each panel
  };
  const Size sizes[] = {{2, "<rect class=\"bar\"", 1},
                        {16, "<rect class=\"bar\"", 15},
                        {256, "<circle class=\"host\"", 64},
                        {4096, "<polyline class=\"curve\"", 1}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.ranks);
    TempDir dir;
    const HostOfRank hosts = [](int r) { return "node" + std::to_string(r / 4 + 1); };
    // The usual rates lie between 60 and 68, close enough that none falls below 90 % of the
    // median. Ranks 5, 42, 79 and so on have 30 and fall far below it.
    write(dir.path() + "/run.txt",
          membench_file(
              size.ranks, [](int w, int r) { return r % 37 == 5 ? 30.0 : 60.0 + w + (r % 7); },
              hosts));
    const JobResult r = benchreport({"chart", "run.txt", "-o", "chart.svg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string svg = read_file(dir.path() + "/chart.svg");
    // The directory must exist already, because only the file is created. The rank count in the
    // name keeps the four charts apart.
    if (const char* keep = std::getenv("KELVARY_KEEP_CHARTS"))
      write(std::string(keep) + "/chart-" + std::to_string(size.ranks) + ".svg", svg);
    EXPECT_EQ(run_job({"xmllint", "--noout", dir.path() + "/chart.svg"}).exit_status, 0);
    std::size_t marks = 0;
    for (std::size_t at = 0; (at = svg.find(size.marks, at)) != std::string::npos; ++at) ++marks;
    EXPECT_EQ(marks, 3 * size.count);
    EXPECT_NE(svg.find("rank 0's single phase"), std::string::npos);
    EXPECT_EQ(svg.find("rank 0 alone"), std::string::npos);
    EXPECT_NE(svg.find("MB/sec)"), std::string::npos);
    if (size.ranks > 37) {
      EXPECT_NE(svg.find("below 90 % of the median worker"), std::string::npos);
    }
    if (size.ranks == 4096) {
      // Ranks 5 to 4075 in steps of 37 are 111 slow ranks. Naming 10 of them leaves the 101, so
      // this number changes with the rates above or with how many ranks are named.
      EXPECT_NE(svg.find(", and 101 more</text>"), std::string::npos);
    }
    // Bounds the file at the largest size as well, so that the chart still opens in a viewer at
    // 4096 ranks.
    EXPECT_LT(svg.size(), 2'000'000u);
  }
}

}  // namespace
