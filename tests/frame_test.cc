// The run frame, through a fixture program with trivial kernels under the MPI launcher.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/run_records.h"

using namespace test_support;

namespace {

const char* const copyright =
    "Copyright (C) 2022 The Kelvary Benchmark project. Free to run, share and compare.";
const char* const support =
    "Support: report problems to the Kelvary Benchmark project's issue tracker.";

// Worker names: longer and shorter than rank 0's, with blanks, with a slash.
const std::string names = "node00|n1|a much longer name with  blanks|x/y";

struct FixtureRun {
  JobResult job;
  std::vector<std::string> files;    // result files
  std::vector<std::string> records;  // run records
  std::string file_text;             // when there is one result file
  nlohmann::json record;             // when there is one record
  std::string directory;
};

// The result files and the run records in a directory.
void sort_files(const std::string& directory, std::vector<std::string>& files,
                std::vector<std::string>& records) {
  for (const std::string& f : files_in(directory))
    (f.ends_with(".json") ? records : files).push_back(f);
  std::sort(files.begin(), files.end());
  std::sort(records.begin(), records.end());
}

// The fixture with the variables set for every rank; only those, so that the launcher has no
// unset one to warn of on standard error.
FixtureRun run_fixture(int ranks, std::vector<std::string> env = {}) {
  TempDir dir;
  env.push_back("TZ=XYZ-3");
  std::vector<std::string> variables;
  for (const std::string& var : env) variables.push_back(var.substr(0, var.find('=')));
  const std::vector<std::string> launcher = every_rank_env(variables);
  FixtureRun run;
  run.directory = dir.path();
  run.job = run_job(mpi_command(ranks, built::fixture_program, launcher),
                    {.working_directory = dir.path(), .env = env, .time_limit_seconds = 120});
  sort_files(dir.path(), run.files, run.records);
  if (run.files.size() == 1) run.file_text = read_file(dir.path() + "/" + run.files[0]);
  if (run.records.size() == 1) run.record = read_record(dir.path() + "/" + run.records[0]);
  return run;
}

const std::vector<std::string> clocked = {"FIXTURE_CLOCK_STEP=0.5", "FIXTURE_NAMES=" + names};

// Expected lines with the fake clock: rank r's runs take 0.5*(r+1) seconds,
// so rank 0's rate is 268435456 and worker r's 134217728/(0.5*(r+1)).
struct WorkerLine {
  const char* prefix;
  const char* seconds;
  const char* rate;
  const char* mb;
};
const WorkerLine workers[] = {
    {"Thread:1 @n1 ", "1", "134.218", "4096"},
    {"Thread:2 @a much longer name with  blanks ", "1.5", "89.4785", "2730.67"},
    {"Thread:3 @x/y ", "2", "67.1089", "2048"},
};
struct Summary {
  const char* giga_sum;
  const char* giga_mean;
  const char* sum;
  const char* sum_mb;
  const char* improvement;
  const char* mean;
  const char* mean_mb;
};
const Summary two_ranks{"0.134218", "0.134218", "134.218", "4096", "0.5", "134.218", "4096"};
const Summary four_ranks{"0.290805", "0.096935", "290.805", "8874.67",
                         "1.08333",  "96.935",   "2958.22"};

// The report lines of one stream, from the banner to the file's last line.
std::vector<std::string> expected_report(bool console, int ranks) {
  std::vector<std::string> l;
  const std::string threads = "Thread(s): " + std::to_string(ranks);
  if (console)
    l = {"", "Fixture console title.", copyright, support, "", "", "", threads, ""};
  else
    l = {"Fixture  file title.", "", threads, ""};
  const std::string average = console ? "Among all nodes, the average per thread was: "
                                      : "Among all nodes, the average per thread  was: ";
  const Summary& s = ranks == 2 ? two_ranks : four_ranks;
  if (ranks > 1) {
    l.insert(l.end(), {"Counted Workload.", "",
                       std::string("Overall, Counted was: ") + s.giga_sum + " Giga Ops/sec.", "",
                       average + s.giga_mean + " Giga Ops/sec."});
  }
  l.insert(l.end(),
           {"", "Timed Workload.", "The system spent: 0.5 Secs. ",
            "It was: 268.435 Millions Ops/sec.", "Conventionally, it was: 8192 MB/sec.", ""});
  if (ranks > 1) {
    l.push_back("Multi-Thread Enabled:");
    for (int r = 1; r < ranks; ++r) {
      const WorkerLine& w = workers[r - 1];
      l.push_back(std::string(w.prefix) + (console ? "The system spent: " : "The spent: ") +
                  w.seconds + " Secs. ");
      l.push_back(std::string(w.prefix) + "It was: " + w.rate + " Millions Ops/sec.");
      l.push_back(std::string("Conventionally, it was: ") + w.mb + " MB/sec.");
    }
    l.insert(l.end(), {"", std::string("Overall, It was: ") + s.sum + " Millions Ops/sec.",
                       std::string("Conventionally, it was: ") + s.sum_mb + " MB/sec.", "",
                       std::string("Multi-Thread Improvements: ") + s.improvement + " times.", "",
                       average + s.mean +
                           (console ? " Millions console Ops/sec." : " Millions file Ops/sec."),
                       std::string("Conventionally, it was: ") + s.mean_mb + " MB/sec."});
  }
  l.push_back("");
  return l;
}

std::vector<std::string> console_tail(const std::string& path) {
  const std::string saved = "Results have been saved in a file and you can find it at: " + path;
  std::vector<std::string> tail = {""};
  for (const std::string& line : split_lines(saved)) tail.push_back(line);
  tail.insert(tail.end(), {"", "", "Press Enter to Exit."});
  return tail;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

}  // namespace

class FrameReport : public ::testing::TestWithParam<int> {};

TEST_P(FrameReport, ConsoleAndFileHoldExactlyTheReportLinesInOrder) {
  const int ranks = GetParam();
  const FixtureRun run = run_fixture(ranks, clocked);
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.files.size(), 1u);
  const std::string path = run.directory + "//" + run.files[0];
  EXPECT_EQ(split_lines(run.job.out), concat(expected_report(true, ranks), console_tail(path)));
  EXPECT_EQ(split_lines(run.file_text), expected_report(false, ranks));
  EXPECT_EQ(run.file_text.back(), '\n');
}

TEST_P(FrameReport, ResultFileIsNamedFromZoneDateAndRankZerosName) {
  const FixtureRun run = run_fixture(GetParam(), clocked);
  ASSERT_EQ(run.files.size(), 1u) << run.job.err;
  // The asctime text keeps its newline inside the name; workers' names never appear.
  const std::regex name(
      "fixture-results @ XYZ time [A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n @ node00\\.txt");
  EXPECT_TRUE(std::regex_match(run.files[0], name)) << run.files[0];
}

TEST_P(FrameReport, WorkersSendExactlyTheProtocolsMessagesToRankZero) {
  const int ranks = GetParam();
  const FixtureRun run = run_fixture(ranks, concat(clocked, {"FIXTURE_LOG_MESSAGES=1"}));
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  const std::string n = std::to_string(ranks);
  const std::string name_lengths[] = {"", "2", "31", "3"};
  std::vector<std::string> sends_of[4], want_sends[4], receives, want_receives;
  for (const std::string& line : split_lines(run.job.err)) {
    if (line.rfind("send from=", 0) == 0) sends_of[line[10] - '0'].push_back(line);
    if (line.rfind("recv ", 0) == 0) receives.push_back(line);
  }
  for (int r = 1; r < ranks; ++r) {
    const std::string send = "send from=" + std::to_string(r) + " to=0 tag=0 type=";
    const std::string doubles = send + "DOUBLE count=" + n + " world=1";
    want_sends[r] = {doubles,
                     doubles,
                     doubles,
                     doubles,
                     send + "CHAR count=" + name_lengths[r] + " world=1",
                     send + "INT count=" + n + " world=1"};
  }
  // Rank 0 names every source; the name goes into the whole 256-character buffer.
  for (int r = 1; r < ranks; ++r)
    for (int m = 0; m < 2; ++m)
      want_receives.push_back("recv at=0 from=" + std::to_string(r) +
                              " tag=0 type=DOUBLE capacity=" + n + " world=1");
  for (int r = 1; r < ranks; ++r) {
    const std::string recv = "recv at=0 from=" + std::to_string(r) + " tag=0 type=";
    want_receives.insert(
        want_receives.end(),
        {recv + "DOUBLE capacity=" + n + " world=1", recv + "DOUBLE capacity=" + n + " world=1",
         recv + "CHAR capacity=256 world=1", recv + "INT capacity=" + n + " world=1"});
  }
  EXPECT_TRUE(sends_of[0].empty());
  for (int r = 1; r < 4; ++r) EXPECT_EQ(sends_of[r], want_sends[r]) << "worker " << r;
  EXPECT_EQ(receives, want_receives);
}

// Under the fake clock worker r's runs take 0.5*(r+1) seconds of rank 0's numerator.
nlohmann::json worker_figures(int ranks) {
  nlohmann::json workers = nlohmann::json::array();
  for (int r = 1; r < ranks; ++r)
    workers.push_back(
        {{"rank", r}, {"seconds", 0.5 * (r + 1)}, {"rate", 134217728.0 / (0.5 * (r + 1))}});
  return workers;
}

TEST_P(FrameReport, RecordHoldsEveryFigureAtFullPrecisionAndEachRanksHost) {
  const int ranks = GetParam();
  const FixtureRun run = run_fixture(ranks, concat(clocked, {"FIXTURE_TIME=1797900000"}));
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.files.size(), 1u);
  ASSERT_EQ(run.records, std::vector<std::string>{record_name_of(run.files[0])});
  const nlohmann::json& record = run.record;
  EXPECT_EQ(record["format"], "kelvary-run/2");
  EXPECT_EQ(record["program"], "fixture");
  EXPECT_EQ(record["version"], "2022.02.17");
  EXPECT_EQ(record["result_file"], run.files[0]);
  // 1797900000 is 00:40:00 UTC; TZ=XYZ-3 is three hours east of it.
  EXPECT_EQ(record["start"],
            (nlohmann::json{{"time", "2026-12-22T03:40:00+03:00"}, {"zone", "XYZ"}}));
  const std::vector<std::string> hosts = {"node00", "n1", "a much longer name with  blanks", "x/y"};
  ASSERT_EQ(record["ranks"].size(), static_cast<std::size_t>(ranks));
  for (int r = 0; r < ranks; ++r) {
    EXPECT_EQ(record["ranks"][r]["rank"], r);
    EXPECT_EQ(record["ranks"][r]["host"], hosts[r]);
  }
  EXPECT_EQ(record["job"]["launcher"][size_variable()], std::to_string(ranks));
  EXPECT_EQ(record["job"]["launcher"][rank_variable()], "0");
  if (!std::getenv("SLURM_JOB_ID")) {
    EXPECT_TRUE(record["job"]["slurm"].is_null());
  }

  nlohmann::json workloads = nlohmann::json::array();
  if (ranks > 1)
    workloads.push_back({{"title", "Counted Workload."},
                         {"iterations", 1000},
                         {"single_phase", nullptr},
                         {"workers", worker_figures(ranks)}});
  workloads.push_back({{"title", "Timed Workload."},
                       {"iterations", 1000},
                       {"single_phase", {{"seconds", 0.5}, {"rate", 268435456.0}}},
                       {"workers", worker_figures(ranks)}});
  EXPECT_EQ(record["workloads"], workloads);
  EXPECT_EQ(record["ended"], (nlohmann::json{{"saved", true}, {"reason", nullptr}}));
}

// Each rank's facts come to rank 0 in one gather, after the rank's last message of the report.
TEST_P(FrameReport, RecordsGatherComesAfterEveryMessageOfTheReport) {
  const int ranks = GetParam();
  const FixtureRun run = run_fixture(ranks, concat(clocked, {"FIXTURE_LOG_MESSAGES=1"}));
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  std::vector<std::string> calls_of[4];
  static const std::regex call("(send from|recv at|igather from)=([0-9]) .*");
  for (const std::string& line : split_lines(run.job.err)) {
    std::smatch m;
    if (std::regex_match(line, m, call)) calls_of[std::stoi(m[2])].push_back(line);
  }
  // The facts' gather after the last message, then only the checks' small one.
  for (int r = 0; r < ranks; ++r) {
    const std::string from = "igather from=" + std::to_string(r) + " root=0 type=BYTE count=";
    const std::string gather = from + "1024 world=1", checks = from + "288 world=1";
    ASSERT_GE(calls_of[r].size(), 2u) << "rank " << r;
    EXPECT_EQ(calls_of[r].end()[-2], gather) << "rank " << r;
    EXPECT_EQ(calls_of[r].back(), checks) << "rank " << r;
    EXPECT_EQ(std::count(calls_of[r].begin(), calls_of[r].end(), gather), 1) << "rank " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, FrameReport, ::testing::Values(1, 2, 4));

// What the record tells of values that JSON, its fields or UTF-8 cannot hold as they are.
TEST(FrameRecord, NonFiniteFiguresAreNull) {
  // A clock that never advances: every run takes no time, every rate is infinite.
  const FixtureRun run = run_fixture(2, {"FIXTURE_CLOCK_STEP=0"});
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  const nlohmann::json timed = run.record["workloads"][1];
  EXPECT_EQ(timed["single_phase"], (nlohmann::json{{"seconds", 0}, {"rate", nullptr}}));
  EXPECT_EQ(timed["workers"], (nlohmann::json{{{"rank", 1}, {"seconds", 0}, {"rate", nullptr}}}));
}

TEST(FrameRecord, GlibcTunablesAreToldAsSetAndNullWhenUnsetOrTooLongForTheirField) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    nlohmann::json told;
  } cases[] = {
      {"Unset", {}, nullptr},
      {"Set", {"GLIBC_TUNABLES=glibc.malloc.check=0"}, "glibc.malloc.check=0"},
      // Longer than the 159 characters its field holds: null, never cut to a different value.
      {"TooLong",
       {"GLIBC_TUNABLES=glibc.malloc.check=0:kelvary." + std::string(150, 'x') + "=1"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureRun run = run_fixture(2, c.env);
    ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
    for (int r = 0; r < 2; ++r) EXPECT_EQ(run.record["ranks"][r]["glibc_tunables"], c.told);
  }
}

TEST(FrameRecord, NamesThatAreNotUtf8AreToldByteForByte) {
  // Latin-1 bytes on rank 0; valid UTF-8 with JSON's own specials on rank 1.
  const FixtureRun run = run_fixture(2, {"FIXTURE_NAMES=r\xe9seau|n\xc3\xa9 \"q\" \\"});
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.record["ranks"][0]["host"], "r\xc3\xa9seau");
  EXPECT_EQ(run.record["ranks"][1]["host"], "n\xc3\xa9 \"q\" \\");
  // The file's name ends with the name's 6 bytes and ".txt".
  const std::string file = run.files[0];
  EXPECT_EQ(run.record["result_file"], file.substr(0, file.size() - 10) + "r\xc3\xa9seau.txt");
}

TEST(FrameShutdown, ResultFileIsCompleteWhileThePromptWaitsAndANewlineEndsTheRun) {
  TempDir dir;
  const std::vector<std::string> launcher = every_rank_env({"FIXTURE_CLOCK_STEP", "FIXTURE_NAMES"});
  InteractiveJob job(mpi_command(2, built::fixture_program, launcher),
                     {.working_directory = dir.path(), .env = clocked, .time_limit_seconds = 60});
  ASSERT_TRUE(job.wait_for_output("Press Enter to Exit.\n", 60));
  std::vector<std::string> files, records;
  sort_files(dir.path(), files, records);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(split_lines(read_file(dir.path() + "/" + files[0])), expected_report(false, 2));
  // So is the record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(read_record(dir.path() + "/" + records[0])["ended"]["saved"], true);
  usleep(500 * 1000);
  EXPECT_TRUE(job.running()) << "the run ended without waiting for Enter";
  job.send("\n");
  const JobResult result = job.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST(FrameShutdown, StandardInputAtEndOfFileEndsTheRunAtOnce) {
  const FixtureRun run = run_fixture(4);  // every run_fixture job reads /dev/null
  EXPECT_FALSE(run.job.timed_out);
  EXPECT_EQ(run.job.exit_status, 0) << run.job.err;
  EXPECT_EQ(count_of(run.job.out, "Press Enter to Exit.\n"), 1);
}

// Faults the frame must survive or report: each case with what the run must show.
struct FaultCase {
  const char* name;
  int ranks;
  std::vector<std::string> env;
  bool succeeds;
  const char* stderr_text;  // must appear on standard error; null: it holds only rank 0's progress
  bool report_printed;      // the console shows the report
  bool claims_saved;        // the console shows "Results have been saved ..."
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

namespace {

// Rank 0's progress lines before its phases, "fixture: [   0.3 s] <title>: <what>".
std::vector<std::string> progress_lines(int ranks) {
  if (ranks == 1) return {"Timed Workload.: rank 0's single phase"};
  return {"Counted Workload.: collecting the workers' numbers",
          "Timed Workload.: rank 0's single phase, workers running",
          "Timed Workload.: collecting the workers' numbers"};
}

// Standard error's lines, each after its progress prefix; a line without one is kept whole.
// The run record's message at the end, whose path holds a newline, is left out.
std::vector<std::string> progress_of(std::string err) {
  static const std::regex prefix(R"(fixture: \[ *[0-9]+\.[0-9] s\] )");
  const std::size_t record = err.find("fixture: run record written to ");
  if (record != std::string::npos) err.erase(record, err.find(".json\n", record) + 6 - record);
  std::vector<std::string> lines;
  for (const std::string& line : split_lines(err)) {
    std::smatch m;
    lines.push_back(std::regex_search(line, m, prefix, std::regex_constants::match_continuous)
                        ? m.suffix().str()
                        : line);
  }
  return lines;
}

}  // namespace

class FrameFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FrameFault, EndsAsAUserWouldExpect) {
  const FaultCase& c = GetParam();
  const FixtureRun run = run_fixture(c.ranks, c.env);
  EXPECT_FALSE(run.job.timed_out);
  if (c.succeeds)
    EXPECT_EQ(run.job.exit_status, 0) << run.job.err;
  else
    EXPECT_NE(run.job.exit_status, 0);
  if (c.stderr_text) {
    EXPECT_NE(run.job.err.find(c.stderr_text), std::string::npos) << run.job.err;
  } else {
    EXPECT_EQ(progress_of(run.job.err), progress_lines(c.ranks)) << run.job.err;
    EXPECT_EQ(run.records.size(), 1u);
  }
  EXPECT_EQ(run.job.out.find("Timed Workload.") != std::string::npos, c.report_printed);
  EXPECT_EQ(count_of(run.job.out, "Results have been saved in a file"), c.claims_saved ? 1 : 0);
}

std::vector<FaultCase> frame_fault_cases() {
  std::vector<FaultCase> cases = {
      {"MoreRanksThanTheTablesHold",
       1,
       {"FIXTURE_SIZE=4097"},
       false,
       "at most 4096 ranks are supported",
       false,
       false},
      {"SlashInRankZerosName", 2, {"FIXTURE_NAMES=rack/node0|w/1"}, true, nullptr, true, true},
      {"WorkingDirectoryUnreadable", 2, {"FIXTURE_NO_CWD=1"}, true, nullptr, true, true}};
  // Open MPI only: MPICH's processor names are at most 127 characters, too short to make the
  // file's name longer than 255.
  if (mpi_flavour() == MpiFlavour::openmpi)
    cases.push_back({"ResultFileNameTooLongForTheFileSystem",
                     2,
                     {"FIXTURE_NAMES=" + std::string(250, 'n') + "|w"},
                     false,
                     "the results were not saved",
                     true,
                     false});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameFault, ::testing::ValuesIn(frame_fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameFaults, SlashInRankZerosNameKeepsTheFileInTheWorkingDirectory) {
  const FixtureRun run = run_fixture(2, {"FIXTURE_NAMES=rack/node0|w/1", "FIXTURE_CLOCK_STEP=1"});
  ASSERT_EQ(run.files.size(), 1u) << run.job.err;
  EXPECT_NE(run.files[0].find(" @ rack_node0.txt"), std::string::npos) << run.files[0];
  // Report lines show the names as MPI gives them.
  EXPECT_NE(run.file_text.find("Thread:1 @w/1 It was: "), std::string::npos) << run.file_text;
}

TEST(FrameFaults, UnreadableWorkingDirectoryShowsTheFileNameAlone) {
  const FixtureRun run = run_fixture(1, {"FIXTURE_NO_CWD=1"});
  ASSERT_EQ(run.files.size(), 1u) << run.job.err;
  EXPECT_NE(run.job.out.find("you can find it at: " + run.files[0] + "\n"), std::string::npos)
      << run.job.out;
}

TEST(FrameFaults, PathLongerThanTheProgramsPathBufferIsShownWhole) {
  // The fixture's path buffer holds 64 characters; the temporary path is longer.
  const FixtureRun run = run_fixture(1);
  ASSERT_EQ(run.files.size(), 1u);
  const std::string path = run.directory + "//" + run.files[0];
  ASSERT_GT(path.size(), 64u);
  EXPECT_NE(run.job.out.find("you can find it at: " + path + "\n"), std::string::npos);
}

TEST(FrameFaults, UnwritableDirectoryIsReportedAsNotSaved) {
  TempDir dir;
  chmod(dir.path().c_str(), 0555);
  std::vector<std::string> command = mpi_command(1, built::fixture_program);
  // Root keeps its uid but gives up the capabilities that override file permissions.
  if (geteuid() == 0)
    command.insert(command.begin(),
                   {"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"});
  const JobResult job = run_job(command, {.working_directory = dir.path(), .env = {}});
  EXPECT_NE(job.exit_status, 0);
  EXPECT_NE(job.err.find("the results were not saved"), std::string::npos) << job.err;
  EXPECT_NE(job.err.find("cannot create it: Permission denied"), std::string::npos) << job.err;
  EXPECT_EQ(job.out.find("Results have been saved"), std::string::npos);
  EXPECT_TRUE(dir.files().empty());
  // Said at start-up too, before the first workload, not only after the whole run.
  const std::size_t warning = job.err.find("fixture: the results will not be saved to \"" +
                                           dir.path() + "//fixture-results @ ");
  EXPECT_NE(warning, std::string::npos) << job.err;
  EXPECT_LT(warning, job.err.find("] Timed Workload.")) << job.err;
  EXPECT_NE(job.err.find("\": cannot create it: Permission denied; the run goes on and prints "
                         "them here\n"),
            std::string::npos)
      << job.err;
}

// Runs in one directory whose names fall in the same second: each gets a file of its own.
TEST(FrameResultFile, RunsInTheSameSecondNeverShareAFile) {
  TempDir dir;
  const std::vector<std::string> launcher =
      every_rank_env({"FIXTURE_TIME", "FIXTURE_NAMES", "FIXTURE_CLOCK_STEP", "TZ"});
  const JobOptions options{.working_directory = dir.path(),
                           .env = {"FIXTURE_TIME=1797900000", "FIXTURE_NAMES=node00|n1",
                                   "FIXTURE_CLOCK_STEP=0.5", "TZ=UTC"},
                           .time_limit_seconds = 120};
  const std::string name = "fixture-results @ UTC time Tue Dec 22 00:40:00 2026\n @ node00";
  const JobResult first = run_job(mpi_command(2, built::fixture_program, launcher), options);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  ASSERT_EQ(dir.files().size(), 2u);
  const std::string first_text = read_file(dir.path() + "/" + name + ".txt");

  const JobResult second = run_job(mpi_command(2, built::fixture_program, launcher), options);
  ASSERT_EQ(second.exit_status, 0) << second.err;
  EXPECT_NE(second.out.find("you can find it at: " + dir.path() + "//" + name + " (2).txt\n"),
            std::string::npos)
      << second.out;

  // Two more at once: the test for a free name and the creation are one step.
  InteractiveJob third(mpi_command(2, built::fixture_program, launcher), options, false);
  InteractiveJob fourth(mpi_command(2, built::fixture_program, launcher), options, false);
  EXPECT_EQ(third.finish().exit_status, 0);
  EXPECT_EQ(fourth.finish().exit_status, 0);

  std::vector<std::string> files, records;
  sort_files(dir.path(), files, records);
  EXPECT_EQ(files, (std::vector<std::string>{name + " (2).txt", name + " (3).txt",
                                             name + " (4).txt", name + ".txt"}));
  EXPECT_EQ(read_file(dir.path() + "/" + name + ".txt"), first_text);
  for (const std::string& f : files) EXPECT_EQ(read_file(dir.path() + "/" + f), first_text) << f;
  // Each with its own record.
  EXPECT_EQ(records, (std::vector<std::string>{name + " (2).json", name + " (3).json",
                                               name + " (4).json", name + ".json"}));
  for (const std::string& r : records)
    EXPECT_EQ(read_record(dir.path() + "/" + r)["result_file"], r.substr(0, r.size() - 5) + ".txt");
}

// A record left under a free result file's name (its file moved away): both take the next
// number, so that a record always pairs with its file, and the old record stays as it was.
TEST(FrameResultFile, ARecordsNameTakenMovesBothToTheNextNumber) {
  TempDir dir;
  const std::string name = "fixture-results @ UTC time Tue Dec 22 00:40:00 2026\n @ node00";
  write_text(dir.path() + "/" + name + ".json", "an earlier run's record\n");
  const JobResult job =
      run_job(mpi_command(2, built::fixture_program,
                          every_rank_env({"FIXTURE_TIME", "FIXTURE_NAMES", "TZ"})),
              {.working_directory = dir.path(),
               .env = {"FIXTURE_TIME=1797900000", "FIXTURE_NAMES=node00|n1", "TZ=UTC"},
               .time_limit_seconds = 120});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  std::vector<std::string> files, records;
  sort_files(dir.path(), files, records);
  EXPECT_EQ(files, std::vector<std::string>{name + " (2).txt"});
  EXPECT_EQ(records, (std::vector<std::string>{name + " (2).json", name + ".json"}));
  EXPECT_EQ(read_file(dir.path() + "/" + name + ".json"), "an earlier run's record\n");
  EXPECT_EQ(read_record(dir.path() + "/" + name + " (2).json")["result_file"], name + " (2).txt");
  EXPECT_NE(
      job.err.find("fixture: run record written to " + dir.path() + "//" + name + " (2).json\n"),
      std::string::npos)
      << job.err;
}

// A file that is gone when the run ends is not claimed as saved.
TEST(FrameResultFile, DirectoryRemovedDuringTheRunIsReportedAndNotClaimed) {
  TempDir parent;
  const std::string work = parent.path() + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  // membench with one rank runs for about two seconds after its first title.
  InteractiveJob job(mpi_command(1, built::membench),
                     {.working_directory = work, .env = {}, .time_limit_seconds = 120}, false);
  ASSERT_TRUE(job.wait_for_output("Power of Memory Allocation.\n", 60));
  std::filesystem::remove_all(work);
  const JobResult result = job.finish();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("membench: the results were not saved to \"" + work + "//"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("it was deleted while the run went on"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("Results have been saved"), std::string::npos);
  EXPECT_NE(result.err.find("membench: the run record was not written to " + work + "//"),
            std::string::npos)
      << result.err;
}

// A full file system: the reason is the write's own error.
TEST(FrameResultFile, FullFileSystemNamesTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir dir;
  const JobResult job =
      run_job(concat({"unshare", "--mount", "sh", "-c",
                      "mount -t tmpfs -o size=8k tmpfs \"$0\" && cd \"$0\" && "
                      "{ dd if=/dev/zero of=filler bs=1k count=64 2>/dev/null; true; } && "
                      "exec \"$@\"",
                      dir.path()},
                     mpi_command(1, built::fixture_program)),
              {.working_directory = "", .env = {}, .time_limit_seconds = 120});
  EXPECT_EQ(job.exit_status, 1) << job.err;
  EXPECT_NE(job.err.find("the results were not saved"), std::string::npos) << job.err;
  EXPECT_NE(job.err.find("writing it failed: No space left on device"), std::string::npos)
      << job.err;
  EXPECT_EQ(job.out.find("Results have been saved"), std::string::npos);
}

// A file that another program truncates or overwrites in place keeps its inode and its link, but
// no longer holds the report: it is read back at the end, and not claimed as saved.
TEST(FrameResultFile, ChangedInPlaceDuringTheRunIsReportedAndNotClaimed) {
  const struct {
    const char* name;
    std::string change;  // a shell command on the file "$0"
    const char* reason;
  } cases[] = {
      {"Truncated", ": > \"$0\"", "it no longer holds what the run wrote"},
      {"OverwrittenShorter", "printf 'other text\\n' > \"$0\"",
       "it no longer holds what the run wrote"},
      {"OverwrittenLonger", "head -c 100000 /dev/zero | tr '\\0' x > \"$0\"",
       "it holds 100000 bytes, the run wrote "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // membench with one rank runs for about two seconds after its first title.
    InteractiveJob job(mpi_command(1, built::membench),
                       {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120},
                       false);
    ASSERT_TRUE(job.wait_for_output("Power of Memory Allocation.\n", 60));
    std::vector<std::string> files, records;
    sort_files(dir.path(), files, records);
    ASSERT_EQ(files.size(), 1u);
    const std::string file = dir.path() + "/" + files[0];
    ASSERT_EQ(run_job({"sh", "-c", c.change, file}).exit_status, 0);
    const JobResult result = job.finish();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("membench: the results were not saved to \"" + dir.path() + "//"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(std::string("\": it was changed while the run went on: ") + c.reason),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Results have been saved"), std::string::npos);
  }
}

// A working directory of 4,080 characters: the file's full path is longer than the system
// takes in one call, yet the file is complete and where the path line says.
TEST(FrameResultFile, CompleteFileInADeepDirectoryIsClaimedAsSaved) {
  TempDir top;
  std::string deep = top.path();
  while (deep.size() < 4080 - 201) {
    deep += '/';
    deep.append(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep.size();
  }
  deep += '/';
  deep.append(4080 - deep.size(), 'e');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  const JobResult job = run_job(mpi_command(2, built::fixture_program),
                                {.working_directory = deep, .env = {}, .time_limit_seconds = 120});
  EXPECT_EQ(job.exit_status, 0) << job.err;
  EXPECT_NE(job.out.find("you can find it at: " + deep + "//"), std::string::npos);
  EXPECT_NE(job.err.find("fixture: run record written to " + deep + "//"), std::string::npos)
      << job.err;
  // The files' own paths are too long to remove in one call: remove them relative to their
  // directory.
  const std::vector<std::string> files = files_in(deep);
  ASSERT_EQ(files.size(), 2u);
  const int dir = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (const std::string& f : files) EXPECT_EQ(unlinkat(dir, f.c_str(), 0), 0);
  close(dir);
}

// A record that cannot be written, for a reason that can happen: a name one character too long
// for the file system ("json" is longer than "txt"), a file system full by the end of the run.
// The result file stays saved and the exit status 0; standard error says why, and no record is
// left half written.
TEST(FrameRecord, ARecordThatCannotBeWrittenIsReportedAndChangesNothingElse) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string stem = "fixture-results @ UTC time Tue Dec 22 00:40:00 2026\n @ ";
  const struct {
    const char* name;
    std::string host;
    std::string setup;  // a shell command in the run's directory
    std::string reason;
  } cases[] = {
      // The result file's name takes 255 bytes.
      {"NameTooLongForTheRecordAlone", std::string(255 - stem.size() - 4, 'h'), "true",
       "cannot create it: File name too long"},
      // One page free: the result file takes it, the record finds none.
      {"FileSystemFullAtTheEnd", "node00", "dd if=/dev/zero of=filler bs=4k count=1 2>/dev/null",
       "writing it failed: No space left on device"},
  };
  for (const auto& c : cases) {
    // Open MPI only for a long name: MPICH's processor names are at most 127 characters.
    if (c.host.size() >= static_cast<std::size_t>(max_processor_name())) continue;
    SCOPED_TRACE(c.name);
    const std::string& host = c.host;
    TempDir dir;
    // On a small file system of its own; what is left there is listed before it goes.
    const JobResult job = run_job(
        concat({"unshare", "--mount", "sh", "-c",
                "mount -t tmpfs -o size=8k tmpfs \"$0\" && cd \"$0\" && " + c.setup +
                    " && { \"$@\"; s=$?; echo \"left: $(find . -name '*.txt' -printf . | wc -c) "
                    "results, $(find . -name '*.json' -printf . | wc -c) records\"; exit $s; }",
                dir.path()},
               mpi_command(1, built::fixture_program,
                           every_rank_env({"FIXTURE_TIME", "FIXTURE_NAMES", "TZ"}))),
        {.working_directory = "",
         .env = {"FIXTURE_TIME=1797900000", "FIXTURE_NAMES=" + host, "TZ=UTC"},
         .time_limit_seconds = 120});
    EXPECT_EQ(job.exit_status, 0) << job.err;
    EXPECT_NE(job.out.find("Results have been saved in a file and you can find it at: " +
                           dir.path() + "//" + stem + host + ".txt\n"),
              std::string::npos)
        << job.out;
    EXPECT_NE(job.err.find("fixture: the run record was not written to " + dir.path() + "//" +
                           stem + host + ".json: " + c.reason + "\n"),
              std::string::npos)
        << job.err;
    EXPECT_NE(job.out.find("left: 1 results, 0 records\n"), std::string::npos) << job.out;
  }
}
