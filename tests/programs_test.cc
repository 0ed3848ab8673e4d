// procbench and membench end to end under the MPI launcher: every line of the
// console and of the result file, and the numbers consistent with each other.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "check_walk.h"
#include "membench_texts.h"
#include "memory_checks.h"
#include "procbench_texts.h"
#include "record_reader.h"
#include "run_record_keys.h"
#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/program_reports.h"
#include "support/run_records.h"

using namespace test_support;

namespace {

// procbench with reduced counts, membench as shipped.
struct ProgramCase {
  const ProgramFacts& program;
  const char* binary;
  int ranks;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.program.name << " " << c.ranks; }

const ProgramCase program_cases[] = {
    {procbench, built::procbench_small, 1}, {procbench, built::procbench_small, 2},
    {procbench, built::procbench_small, 4}, {membench, built::membench, 1},
    {membench, built::membench, 2},         {membench, built::membench, 4},
};

class ProgramRunTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramRunTest, PrintsEveryLineOnBothStreams) {
  const ProgramCase& c = GetParam();
  expect_program_run(run_program(c.binary, c.ranks), c.ranks, c.program);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramRunTest, ::testing::ValuesIn(program_cases),
                         [](const auto& info) {
                           return std::string(info.param.program.name) +
                                  std::to_string(info.param.ranks) + "Ranks";
                         });

// The record's build: the compiler that built this test built the programs too, and the kernels'
// flags hold the definitions that make procbench_small's counts small (tests/CMakeLists.txt).
TEST(RecordBuild, TellsTheCompilerAndTheKernelsOwnFlags) {
#if defined(__clang__)
  const std::string compiler = "clang " + std::to_string(__clang_major__) + "." +
                               std::to_string(__clang_minor__) + "." +
                               std::to_string(__clang_patchlevel__);
#else
  const std::string compiler = "GNU " + std::to_string(__GNUC__) + "." +
                               std::to_string(__GNUC_MINOR__) + "." +
                               std::to_string(__GNUC_PATCHLEVEL__);
#endif
  const ProgramRun run = run_program(built::procbench_small, 1);
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  const nlohmann::json build = record_of(run)["build"];
  EXPECT_EQ(build["compiler"], compiler);
  const std::string flags = build["kernel_flags"];
  for (const char* flag : {"-DPROCBENCH_EFFECTIVE_FREQUENCY_ITERATIONS=20000 ",
                           "-DPROCBENCH_STREAMING_PASS_LIMIT=300000 ", " -std=gnu++20 "})
    EXPECT_NE(flags.find(flag), std::string::npos) << flags;
}

// Each workload's iterations in the record are the build's own: the reduced counts of
// tests/CMakeLists.txt (a pass limit of 300000 runs 299999 passes), so that such a run never
// passes for one of the shipped counts.
TEST(RecordIterations, AreTheCountsTheProgramWasBuiltWith) {
  using Counts = std::map<std::string, std::int64_t>;
  const struct {
    const char* binary;
    Counts counts;
  } cases[] = {
      {built::procbench_small,
       {{"Effective Frequency.", 20000},
        {"Float Streaming.", 299999},
        {"Integer Streaming.", 299999},
        {"Logic Streaming.", 299999}}},
      {built::membench_small,
       {{"Power of Memory Allocation.", 65536}, {"Low speeds:", 65536}, {"High speeds:", 65536}}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = run_program(c.binary, 2);
    ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
    EXPECT_EQ(schema_complaint(run.record_text), "") << c.binary;
    const nlohmann::json record = record_of(run);
    ASSERT_TRUE(record.is_object()) << c.binary;
    EXPECT_EQ(record["format"], "kelvary-run/2");
    Counts told;
    for (const nlohmann::json& w : record["workloads"]) told[w["title"]] = w["iterations"];
    EXPECT_EQ(told, c.counts) << c.binary;
  }
}

// Every key the schema names for any object of the record: its properties and those it requires.
void add_schema_keys(const nlohmann::json& schema, std::set<std::string>& keys) {
  if (schema.is_array())
    for (const nlohmann::json& item : schema) add_schema_keys(item, keys);
  if (!schema.is_object()) return;
  for (const auto& [name, value] : schema.items()) {
    if (name == "properties")
      for (const auto& [key, property] : value.items()) keys.insert(key);
    if (name == "required")
      for (const nlohmann::json& key : value) keys.insert(key.get<std::string>());
    add_schema_keys(value, keys);
  }
}

// Every key of a written record, but the launcher's: those are its variables' names.
void add_written_keys(const nlohmann::json& j, std::set<std::string>& keys) {
  if (j.is_array())
    for (const nlohmann::json& item : j) add_written_keys(item, keys);
  if (!j.is_object()) return;
  for (const auto& [key, value] : j.items()) {
    keys.insert(key);
    if (key != record_format::key::launcher) add_written_keys(value, keys);
  }
}

// A text of the record, or none where it is null.
std::optional<std::string> text_or_none(const nlohmann::json& j) {
  return j.is_null() ? std::nullopt : std::optional(j.get<std::string>());
}

const std::set<std::string> header_keys(std::begin(record_format::all_keys),
                                        std::end(record_format::all_keys));

// The keys the writer and the reader spell are the schema's: each of them once, and no other.
TEST(RecordKeys, AreTheSchemasEachOnce) {
  EXPECT_EQ(header_keys.size(), std::size(record_format::all_keys)) << "a key listed twice";
  const nlohmann::json schema = read_record(record_schema);
  std::set<std::string> named;
  add_schema_keys(schema, named);
  EXPECT_EQ(named, header_keys);
  EXPECT_EQ(schema["properties"][record_format::key::format]["const"], record_format::current);
  EXPECT_EQ(schema["$id"],
            std::string("https://kelvary-benchmark.org/schemas/") + record_format::current);
}

// Each checked workload's walk version, as the programs declare them beside their walks.
using WalkVersions = std::map<std::string, std::int64_t>;
const WalkVersions procbench_walks = {
    {procbench_texts::effective_frequency.title, effective_frequency_walk_version},
    {procbench_texts::float_streaming.title, float_streaming_walk_version},
    {procbench_texts::integer_streaming.title, integer_streaming_walk_version},
    {procbench_texts::logic_streaming.title, logic_streaming_walk_version}};
const WalkVersions membench_walks = {{membench_texts::high_speeds.title, high_speeds_walk_version},
                                     {membench_texts::low_speeds.title, low_speeds_walk_version}};

// What both programs write, with workers and a single phase, is valid against the schema, uses
// only the header's keys, and benchreport reads it back as written, each workload's check with
// the version of its walk.
TEST(RecordKeys, WhatTheProgramsWriteReadsBack) {
  for (const auto& [binary, walks] : {std::pair{built::procbench_small, procbench_walks},
                                      std::pair{built::membench_small, membench_walks}}) {
    const ProgramRun run = run_program(binary, 2);
    ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
    EXPECT_EQ(schema_complaint(run.record_text), "") << binary;
    const nlohmann::json written = record_of(run);
    ASSERT_TRUE(written.is_object()) << binary;
    std::set<std::string> keys;
    add_written_keys(written, keys);
    for (const std::string& key : keys) EXPECT_TRUE(header_keys.count(key)) << key;

    const benchreport::RunRecord read = benchreport::parse_run_record("record", run.record_text);
    EXPECT_EQ(read.program, written["program"]);
    EXPECT_EQ(read.version, written["version"]);
    EXPECT_EQ(read.start_time, written["start"]["time"]);
    EXPECT_EQ(read.zone, written["start"]["zone"]);
    EXPECT_EQ(read.compiler, written["build"]["compiler"]);
    EXPECT_EQ(read.kernel_flags, written["build"]["kernel_flags"]);
    EXPECT_EQ(read.build_type, written["build"]["build_type"]);
    EXPECT_EQ(read.mpi_library, written["mpi"]["library_version"]);
    ASSERT_EQ(read.ranks.size(), 2u) << binary;
    for (std::size_t r = 0; r < 2; ++r) {
      const nlohmann::json& rank = written["ranks"][r];
      EXPECT_EQ(read.ranks[r].rank, rank["rank"]);
      EXPECT_EQ(read.ranks[r].host, rank["host"]);
      EXPECT_EQ(read.ranks[r].cpus, text_or_none(rank["cpus"]));
      EXPECT_EQ(read.ranks[r].online_cpus, text_or_none(rank["online_cpus"]));
      EXPECT_EQ(read.ranks[r].numa_nodes, text_or_none(rank["numa_nodes"]));
      EXPECT_EQ(read.ranks[r].cpu_model, text_or_none(rank["cpu_model"]));
    }
    ASSERT_EQ(read.workloads.size(), written["workloads"].size()) << binary;
    bool single_phase = false;
    for (std::size_t i = 0; i < read.workloads.size(); ++i) {
      const benchreport::WorkloadRecord& w = read.workloads[i];
      const nlohmann::json& j = written["workloads"][i];
      EXPECT_EQ(w.title, j["title"]);
      EXPECT_EQ(w.iterations, j["iterations"]);
      ASSERT_EQ(w.single_phase.has_value(), !j["single_phase"].is_null()) << w.title;
      if (w.single_phase) {
        single_phase = true;
        EXPECT_EQ(w.single_phase->seconds, j["single_phase"]["seconds"].get<double>());
        EXPECT_EQ(w.single_phase->rate, j["single_phase"]["rate"].get<double>());
      }
      ASSERT_EQ(w.workers.size(), 1u) << w.title;
      EXPECT_EQ(w.workers[0].rank, 1);
      EXPECT_EQ(w.workers[0].figures.seconds, j["workers"][0]["seconds"].get<double>());
      EXPECT_EQ(w.workers[0].figures.rate, j["workers"][0]["rate"].get<double>());
    }
    EXPECT_TRUE(single_phase) << binary;

    ASSERT_TRUE(read.checks) << binary;
    WalkVersions checked;
    for (const benchreport::RankCheckRecord& rank : *read.checks)
      for (const benchreport::WorkloadCheckRecord& w : rank.workloads) {
        ASSERT_TRUE(w.walk_version) << binary << " rank " << rank.rank << " " << w.title;
        const auto at = checked.emplace(w.title, *w.walk_version).first;
        EXPECT_EQ(at->second, *w.walk_version) << "two versions of " << w.title;
      }
    EXPECT_EQ(checked, walks) << binary;
  }
}

// The shipped programs' counts, as their texts give them to the frame: 2^27 iterations of
// Effective Frequency, one pass fewer in each streaming loop, 2^24 of every memory workload.
TEST(RecordIterations, ShippedCountsAreThePublishedOnes) {
  EXPECT_EQ(procbench_texts::effective_frequency.iterations, 134217728u);
  for (const report_texts::WorkloadTexts* w :
       {&procbench_texts::float_streaming, &procbench_texts::integer_streaming,
        &procbench_texts::logic_streaming})
    EXPECT_EQ(w->iterations, 134217727u) << w->title;
  for (const report_texts::WorkloadTexts* w : membench_texts::workloads)
    EXPECT_EQ(w->iterations, 16777216u) << w->title;
}

// Each rank's CPUs in the record are the ones the kernel lets it use, as the rank itself read
// them just before it became the program: bound to one core each, or unbound on all of the
// test's own.
struct BindingCase {
  const char* name;
  std::vector<std::string> (*launcher)();  // called once the test knows it has its CPUs
  bool bound;
};

void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

const BindingCase binding_cases[] = {
    {"BoundToCores", bind_to_core, true},
    {"CpuListOrdered",
     [] {
       const std::vector<int> usable = usable_cpus();
       return bind_to_cpus({usable.at(0), usable.at(1)});
     },
     true},
    {"Unbound", bind_to_nothing, false},
};

std::string own_cpu_list() {
  const std::string status = read_file("/proc/self/status");
  const std::size_t at = status.find("Cpus_allowed_list:");
  const std::size_t start = status.find_first_not_of(" \t", status.find(':', at) + 1);
  return status.substr(start, status.find('\n', start) - start);
}

class RecordBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(RecordBinding, EachRanksCpusAreTheOnesItMayUse) {
  const BindingCase& c = GetParam();
  if (c.bound && usable_cpus().size() < 2) GTEST_SKIP() << "needs 2 CPUs";
  TempDir dir, witness;
  std::vector<std::string> command = mpi_command(2, "sh", c.launcher());
  command.insert(command.end(),
                 {"-c",
                  "sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status > \"" +
                      witness.path() + "/$" + rank_variable() + "\"; exec \"$0\"",
                  built::procbench_small});
  const ProgramRun run = run_in_directory(command, dir.path());
  expect_program_run(run, 2, procbench);
  const nlohmann::json record = record_of(run);
  ASSERT_TRUE(record.is_object());
  std::set<int> seen[2];
  for (int r = 0; r < 2; ++r) {
    const std::string allowed = split_lines(read_file(witness.path() + "/" + std::to_string(r)))[0];
    EXPECT_EQ(record["ranks"][r]["cpus"], allowed) << "rank " << r;
    if (!c.bound) {
      EXPECT_EQ(allowed, own_cpu_list());
    }
    seen[r] = cpus_of_list(allowed);
  }
  if (c.bound) {
    std::vector<int> shared;
    std::set_intersection(seen[0].begin(), seen[0].end(), seen[1].begin(), seen[1].end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << "the ranks share CPUs " << record["ranks"];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBinding, ::testing::ValuesIn(binding_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The programs' own options: an answer, no run and no result file.
struct CommandLineCase {
  const char* name;
  const char* binary;
  const char* argument;
  int exit_status;
  std::vector<std::string> out;  // texts standard output holds; one: all of it; none: it is empty
  const char* err;               // a text standard error holds once; "": it is empty
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// The launcher's own name and options in it are the flavour's: left out here.
const std::vector<std::string> help_texts = {
    " [launcher options] ", " --input=none --kill-on-bad-exit=1",
    "Exit status: 0 when the results were saved", "2>/dev/null"};

const CommandLineCase command_line_cases[] = {
    {"ProcbenchHelp", built::procbench, "--help", 0, help_texts, ""},
    {"MembenchHelp", built::membench, "--help", 0, help_texts, ""},
    {"ProcbenchVersion", built::procbench, "--version", 0, {"procbench 2022.02.17\n"}, ""},
    {"MembenchVersion", built::membench, "--version", 0, {"membench 2022.02.17\n"}, ""},
    {"ProcbenchUnknownArgument",
     built::procbench,
     "--x",
     2,
     {},
     "procbench: unknown argument '--x'; see --help\n"},
    {"MembenchUnknownArgument",
     built::membench,
     "-n",
     2,
     {},
     "membench: unknown argument '-n'; see --help\n"},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AnswersWithoutARunOrAResultFile) {
  const CommandLineCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> command = mpi_command(2, c.binary);
  command.push_back(c.argument);
  const JobResult job =
      run_job(command, {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 60});
  EXPECT_FALSE(job.timed_out);
  EXPECT_EQ(job.exit_status, c.exit_status) << job.err;
  for (const std::string& text : c.out) {
    EXPECT_NE(job.out.find(text), std::string::npos) << job.out;
  }
  if (c.out.size() <= 1) {
    EXPECT_EQ(job.out, c.out.empty() ? "" : c.out[0]);
  }
  if (*c.err) {
    // Only rank 0 answers; the launcher adds its own lines.
    EXPECT_NE(job.err.find(c.err), std::string::npos) << job.err;
    EXPECT_EQ(job.err.find(c.err), job.err.rfind(c.err)) << job.err;
  } else {
    EXPECT_EQ(job.err, "");
  }
  EXPECT_EQ(job.out.find("Thread(s)"), std::string::npos);
  EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer that cannot be written (a full disk, a closed output) is an error, not a success.
TEST(CommandLineAnswer, AnAnswerThatCannotBeWrittenExitsWithOne) {
  for (const char* binary : {built::procbench, built::membench})
    for (const char* argument : {"--help", "--version"})
      for (const char* redirect : {"> /dev/full", ">&-"}) {
        const std::string shell = std::string("\"$0\" ") + argument + " " + redirect;
        SCOPED_TRACE(std::string(binary) + " " + argument + " " + redirect);
        const JobResult job = run_job({"sh", "-c", shell, binary});
        EXPECT_EQ(job.exit_status, 1);
        const std::string name = std::filesystem::path(binary).filename();
        EXPECT_TRUE(job.err.starts_with(name + ": writing standard output failed: ")) << job.err;
      }
}

// Rank 0's progress on standard error: a line before each single phase and each collection,
// in the run's order, with the seconds since start.
struct ProgressCase {
  const ProgramFacts* program;
  const char* binary;
  int ranks;
  std::vector<std::string> lines;  // after "<program>: [<seconds> s] "
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.program->name << " " << c.ranks; }

const char* const single_alone = "rank 0's single phase";
const char* const single_beside_workers = "rank 0's single phase, workers running";
const char* const collecting = "collecting the workers' numbers";

std::string line(const std::string& title, const std::string& what) {
  return title + (title.ends_with(":") ? " " : ": ") + what;
}

const ProgressCase progress_cases[] = {
    {&procbench,
     built::procbench_small,
     1,
     {line("Float Streaming.", single_alone), line("Integer Streaming.", single_alone),
      line("Logic Streaming.", single_alone)}},
    {&procbench,
     built::procbench_small,
     2,
     {line("Effective Frequency.", collecting), line("Float Streaming.", single_beside_workers),
      line("Float Streaming.", collecting), line("Integer Streaming.", single_beside_workers),
      line("Integer Streaming.", collecting), line("Logic Streaming.", single_beside_workers),
      line("Logic Streaming.", collecting)}},
    {&membench,
     built::membench,
     2,
     {line("Power of Memory Allocation.", single_beside_workers),
      line("Low speeds:", single_beside_workers), line("High speeds:", single_beside_workers),
      line("Power of Memory Allocation.", collecting), line("Low speeds:", collecting),
      line("High speeds:", collecting)}},
};

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, RankZeroTellsEachPhaseOnStandardError) {
  const ProgressCase& c = GetParam();
  const ProgramRun run = run_program(c.binary, c.ranks);
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  std::vector<std::string> lines;
  double last_seconds = 0;
  const std::regex shape(std::string(c.program->name) + R"(: \[ *([0-9]+\.[0-9]) s\] (.*))");
  for (const std::string& l : split_lines(run.job.err)) {
    std::smatch m;
    if (!std::regex_match(l, m, shape)) continue;
    const double seconds = std::stod(m[1]);
    EXPECT_GE(seconds, last_seconds) << l;
    last_seconds = seconds;
    lines.push_back(m[2]);
  }
  EXPECT_EQ(lines, c.lines) << run.job.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, Progress, ::testing::ValuesIn(progress_cases), [](const auto& info) {
  return std::string(info.param.program->name) + std::to_string(info.param.ranks) + "Ranks";
});

// SIGINT or SIGTERM to rank 0 (the launcher passes them on when it is interrupted itself): rank
// 0 says what became of the result file, then ends with the signal. The signal goes to rank 0
// itself here: a launcher that is killed may end before it has passed on rank 0's last words.
struct InterruptionCase {
  const char* name;
  const char* program_name;
  const char* program;
  int ranks;
  const char* signal_after;  // console text
  int signal_number;
  const char* file_state;
  bool record_complete;  // otherwise the record file is removed
};

void PrintTo(const InterruptionCase& c, std::ostream* os) { *os << c.name; }

const InterruptionCase interruption_cases[] = {
    // Rank 0 of membench is then in its first workloads, about two seconds before its end.
    {"InTheMiddleTheFileIsNamedIncomplete", "membench", built::membench, 1,
     "Power of Memory Allocation.\n", SIGINT,
     "\" is incomplete: it holds the report only up to this point", false},
    {"AtThePromptTheFileIsNamedComplete", "procbench", built::procbench_small, 2,
     "Press Enter to Exit.\n", SIGTERM, "\" is complete", true},
    // A closed terminal or ssh connection.
    {"AHangUpIsAnInterruption", "membench", built::membench, 1, "Power of Memory Allocation.\n",
     SIGHUP, "\" is incomplete: it holds the report only up to this point", false},
};

class Interrupted : public ::testing::TestWithParam<InterruptionCase> {};

TEST_P(Interrupted, RankZeroSaysWhatBecameOfTheResultFile) {
  const InterruptionCase& c = GetParam();
  TempDir dir;
  std::vector<RankGroup> parts = {{1, {"sh", "-c", "echo $$ > rank0.pid; exec \"$0\"", c.program}}};
  if (c.ranks > 1) parts.push_back({c.ranks - 1, {c.program}});
  const std::vector<std::string> command = mpi_command(parts);
  // Standard input from the test, so that the prompt waits.
  InteractiveJob job(command,
                     {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_TRUE(job.wait_for_output(c.signal_after, 60));
  ASSERT_EQ(kill(std::stoi(read_file(dir.path() + "/rank0.pid")), c.signal_number), 0);
  const JobResult result = job.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_NE(result.exit_status, 0);
  std::vector<std::string> files, records;
  for (const std::string& f : dir.files())
    if (f != "rank0.pid") (f.ends_with(".json") ? records : files).push_back(f);
  ASSERT_EQ(files.size(), 1u);
  // An interrupted run leaves no record: the record file, empty until the end, is removed.
  ASSERT_EQ(records.size(), c.record_complete ? 1u : 0u);
  const std::string record_state = c.record_complete ? "; the run record \"" + dir.path() + "//" +
                                                           records[0] + "\" is complete.\n"
                                                     : "; no run record was written.\n";
  EXPECT_NE(result.err.find(std::string(c.program_name) + ": interrupted; the result file \"" +
                            dir.path() + "//" + files[0] + c.file_state + record_state),
            std::string::npos)
      << result.err;
  EXPECT_NE(launcher_report(result).find(killed_rank_text(c.signal_number)), std::string::npos)
      << launcher_report(result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted, ::testing::ValuesIn(interruption_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What clusters do to a job. Each case ends within its time limit, never hangs.
struct FaultCase {
  const char* name;
  std::vector<std::string> command;
  bool launcher_input_closed = false;
  // Console text after which rank 1 gets SIGKILL. Workers start their workloads as the job starts,
  // while rank 0 runs its single phases; 0.3 s later rank 1 is inside its first two workloads.
  const char* kill_worker_after = nullptr;
  const ProgramFacts* exact_report = nullptr;  // null: the job must fail with the message
  int ranks = 1;
  std::string message = "";  // the launcher's
  int time_limit_seconds = 300;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Rank 1 writes its process id where the test can find it, then becomes the program.
std::vector<std::string> worker_with_pid_file(const char* program) {
  return {"sh", "-c", "echo $$ > worker.pid; exec \"$0\"", program};
}

// A failed job's rank 0 leaves no record: the launcher ends it with a signal whose handler
// removes the record, empty until the end. hydra's SIGKILL leaves it, but empty.
void expect_no_record_left(const std::string& directory) {
  for (const std::string& f : files_in(directory)) {
    if (!f.ends_with(".json")) continue;
    EXPECT_EQ(other_ranks_ending_signal(), SIGKILL) << f;
    EXPECT_EQ(read_file(directory + "/" + f), "") << f;
  }
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const int more_ranks_than_cores = static_cast<int>(std::thread::hardware_concurrency()) + 1;

std::vector<FaultCase> fault_cases() {
  std::vector<FaultCase> cases = {
      {.name = "WorkerKilledInTheMiddleOfAWorkload",
       .command = mpi_command({{1, {built::membench}}, {1, worker_with_pid_file(built::membench)}}),
       .kill_worker_after = "Thread(s): 2\n",
       .message = killed_rank_text(9)},
      {.name = "MoreRanksThanCores",
       .command = mpi_command(more_ranks_than_cores, built::procbench_small),
       .exact_report = &procbench,
       .ranks = more_ranks_than_cores},
      {.name = "BatchRunWithoutTerminal",
       .command = mpi_command(2, built::membench),
       .exact_report = &membench,
       .ranks = 2},
      {.name = "LauncherInputClosedUnderTheScriptsEnvironment",
       .command = join({{"bash", "-c", ". \"$0\" && exec \"$@\"",
                         KELVARY_SOURCE_DIR "/scripts/launcher-env.sh"},
                        mpi_command(2, built::procbench_small)}),
       .launcher_input_closed = true,
       .exact_report = &procbench,
       .ranks = 2,
       .time_limit_seconds = 60},
  };
  // A closed standard input keeps mpirun's rank 0 at the prompt for ever; --stdin none is a
  // cure. hydra has no such option and needs none: a closed input ends rank 0's wait at once.
  if (mpi_flavour() == MpiFlavour::openmpi)
    cases.push_back({.name = "LauncherInputClosedWithStdinNone",
                     .command = mpi_command(2, built::procbench_small, {"--stdin", "none"}),
                     .launcher_input_closed = true,
                     .exact_report = &procbench,
                     .ranks = 2,
                     .time_limit_seconds = 60});
  else
    cases.push_back({.name = "LauncherInputClosed",
                     .command = mpi_command(2, built::procbench_small),
                     .launcher_input_closed = true,
                     .exact_report = &procbench,
                     .ranks = 2,
                     .time_limit_seconds = 60});
  return cases;
}

class ClusterFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ClusterFault, EndsAsAUserWouldExpect) {
  const FaultCase& c = GetParam();
  TempDir dir;
  JobOptions options;
  options.working_directory = dir.path();
  options.time_limit_seconds = c.time_limit_seconds;
  options.standard_input_closed = c.launcher_input_closed;
  ProgramRun run;
  if (c.kill_worker_after) {
    InteractiveJob job(c.command, options, false);
    ASSERT_TRUE(job.wait_for_output(c.kill_worker_after, c.time_limit_seconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t worker = std::stoi(read_file(dir.path() + "/worker.pid"));
    ASSERT_EQ(kill(worker, SIGKILL), 0);
    run.job = job.finish();
  } else {
    run = run_in_directory(c.command, dir.path(), options);
  }
  ASSERT_FALSE(run.job.timed_out) << "no end within " << c.time_limit_seconds << " s";
  if (c.exact_report) {
    expect_program_run(run, c.ranks, *c.exact_report);
    return;
  }
  EXPECT_NE(run.job.exit_status, 0);
  EXPECT_NE(launcher_report(run.job).find(c.message), std::string::npos)
      << launcher_report(run.job);
  expect_no_record_left(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClusterFault, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A rank that runs out of memory: its message, MPI_Abort, status 1 and no crash. The limit on
// the rank's address space is what it holds right after MPI start-up (which depends on binding
// and on the ranks sharing the host) plus some headroom: 640 MiB hold the 512 MiB of blocks that
// "Low speeds:" keeps but not the array of "High speeds:" as well; 256 MiB run out in the middle
// of "Low speeds:", with no memory left for the message or the abort but the reserve.
struct OutOfMemoryCase {
  const char* name;
  bool worker;  // rank 1 of two runs out; otherwise rank 0 of one
  long headroom_mib;
  const char* message;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* os) { *os << c.name; }

const char* const low_speeds_needs =
    "ran out of memory in \"Low speeds:\": it needs 16777216 blocks of 16 bytes that it keeps "
    "(268435456 bytes and the allocator's overhead).\n";
const char* const high_speeds_needs =
    "ran out of memory in \"High speeds:\": it needs one block of 268435456 bytes beside the "
    "blocks that \"Low speeds:\" keeps.\n";

const OutOfMemoryCase out_of_memory_cases[] = {
    {"WorkerInHighSpeeds", true, 640, high_speeds_needs},
    {"RankZeroInHighSpeeds", false, 640, high_speeds_needs},
    {"WorkerInLowSpeeds", true, 256, low_speeds_needs},
    {"RankZeroInLowSpeeds", false, 256, low_speeds_needs},
};

class OutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {
 protected:
  // The job, with the limited rank's command after limit, and args after each program.
  static std::vector<std::string> job(bool worker, const std::vector<std::string>& launcher,
                                      const std::vector<std::string>& limit,
                                      const std::vector<std::string>& args) {
    const auto membench = [&args](std::vector<std::string> command) {
      command.push_back(built::membench);
      command.insert(command.end(), args.begin(), args.end());
      return command;
    };
    std::vector<RankGroup> parts;
    if (worker) parts.push_back({1, membench({})});
    parts.push_back({1, membench(limit)});
    return mpi_command(parts, launcher);
  }
};

TEST_P(OutOfMemory, TheRankSaysWhatItNeededAndTheJobEndsWithStatusOne) {
#ifdef KELVARY_SANITIZE
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
  const OutOfMemoryCase& c = GetParam();
  const int limited_rank = c.worker ? 1 : 0;
  TempDir dir;
  const std::string sizes = dir.path() + "/address-space";
  const JobResult measured =
      run_job(job(c.worker,
                  every_rank_env({"LD_PRELOAD=" + std::string(built::interposer_preload),
                                  "FIXTURE_ADDRESS_SPACE_FILE=" + sizes}),
                  {}, {"--version"}),
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120});
  ASSERT_EQ(measured.exit_status, 0) << measured.err;
  long start_kb = 0;
  for (const std::string& line : split_lines(read_file(sizes)))
    if (std::stoi(line) == limited_rank) start_kb = std::stol(line.substr(line.find(' ') + 1));
  ASSERT_GT(start_kb, 0) << read_file(sizes);
  const long limit = (start_kb + c.headroom_mib * 1024) * 1024;

  const std::vector<std::string> limited = {"prlimit", "--as=" + std::to_string(limit)};
  const JobResult run =
      run_job(job(c.worker, {}, limited, {}),
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 300});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  // The message reaches the launcher's standard error, under hydra too, which drops what a
  // rank has not yet passed on when MPI_Abort ends the job.
  const std::string& rank_err = run.err;
  EXPECT_NE(rank_err.find("membench: rank " + std::to_string(limited_rank) + " " + c.message),
            std::string::npos)
      << rank_err;
  for (const std::string* said : {&run.err, &rank_err, &launcher_report(run)})
    for (const char* crash :
         {"Segmentation fault", "signal 11", "unable to alloc", "out of dynamic memory"})
      EXPECT_EQ(said->find(crash), std::string::npos) << *said;
  // The job ends by MPI_Abort: no record is left beside the incomplete file.
  expect_no_record_left(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory, ::testing::ValuesIn(out_of_memory_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
