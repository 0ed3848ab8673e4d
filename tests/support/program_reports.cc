// The exact report of each program as line templates, with the checks that tie its numbers
// together.
#include "support/program_reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/mpi_launcher.h"
#include "support/report_match.h"
#include "support/run_records.h"

namespace test_support {

namespace {

const char* const copyright =
    "Copyright (C) 2022 The Kelvary Benchmark project. Free to run, share and compare.";
const char* const support =
    "Support: report problems to the Kelvary Benchmark project's issue tracker.";

}  // namespace

std::string local_host_name() {
  // The array starts zeroed and its last byte is never offered to gethostname, so a name cut short
  // still ends in a zero.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

void Report::add(std::initializer_list<std::string> more) { lines.insert(lines.end(), more); }

// Each '#' in a template stands for one printed number, so the count of those so far is the index
// the next one will have in the vector given to the checks. Call it before adding the lines whose
// numbers are wanted.
std::size_t Report::next_number() const {
  std::size_t n = 0;
  for (const auto& l : lines) n += std::count(l.begin(), l.end(), '#');
  return n;
}

// The two texts differ on purpose: the file has two spaces before "was", the console one.
std::string Report::average() const {
  return console ? "Among all nodes, the average per thread was: "
                 : "Among all nodes, the average per thread  was: ";
}

// The check is only stored here. expect_report runs it once the lines have matched, with all
// numbers of the report in order.
void Report::check(std::function<void(const std::vector<double>&)> f) {
  checks.push_back(std::move(f));
}

namespace {

void expect_close(double printed, double exact, const char* what) {
  EXPECT_TRUE(close_to_printed(printed, exact))
      << what << ": printed " << printed << ", from the other lines " << exact;
}

// "The system spent: # Secs. " then "It was: # <unit>": the rate is N over the seconds.
void single_phase(Report& r, const WorkloadFacts& f) {
  const std::size_t at = r.next_number();
  // Copied into locals because the check captures by value and runs long after this function has
  // returned.
  const double numerator = f.numerator, mb_factor = f.mb_factor;
  r.add({"The system spent: # Secs. ", std::string("It was: # ") + f.unit});
  if (mb_factor) r.add({"Conventionally, it was: # MB/sec."});
  r.check([=](const std::vector<double>& v) {
    expect_close(v[at + 1], numerator / v[at] / 1e6, "single-phase rate");
    if (mb_factor)
      expect_close(v[at + 2], v[at + 1] * 1e6 * mb_factor / 1048576, "single-phase MB/sec");
  });
  r.add({""});
}

// The multi phase's texts that are not the workload's own.
struct MultiTexts {
  std::string elapsed_label = "The system spent: ";
  std::string overall_label = "Overall, It was: ";
  const char* console_mean_unit = nullptr;  // null: the file's
};

// The workers' lines and the summary; single_rate_at indexes the single phase's rate.
void multi_phase(Report& r, int ranks, const WorkloadFacts& f, const MultiTexts& t,
                 std::size_t single_rate_at) {
  // Index of the first worker's seconds. Worker w, counted from 0, has its numbers at first + w *
  // per_worker_numbers: with an MB line and 4 ranks the workers start at first, first + 3 and
  // first + 6, and the summary at first + 9.
  const std::size_t first = r.next_number();
  const double numerator = f.numerator, mb_factor = f.mb_factor, summary_step = f.summary_step;
  const bool per_worker = f.per_worker, improvement_line = f.single_phase;
  const std::size_t per_worker_numbers = mb_factor ? 3 : 2;
  const std::string unit = std::string(" ") + f.unit;
  // The file's unit applies unless this is the console's report and the caller gave another.
  const std::string mean_unit =
      std::string(" ") + (r.console && t.console_mean_unit ? t.console_mean_unit : f.mean_unit);
  if (per_worker)
    for (int w = 1; w < ranks; ++w) {
      // Workers are ranks 1 and up; rank 0 has no line here, which is why the mean below divides
      // by ranks - 1. Callers come here only with more than one rank.
      const std::string prefix = "Thread:" + std::to_string(w) + " @" + r.host_of_rank(w) + " ";
      r.add({prefix + t.elapsed_label + "# Secs. ", prefix + "It was: #" + unit});
      if (mb_factor) r.add({"Conventionally, it was: # MB/sec."});
    }
  // Taken after the workers' lines, so it also holds for a workload that prints none of them.
  const std::size_t summary = r.next_number();
  r.add({"", t.overall_label + "#" + unit});
  if (mb_factor) r.add({"Conventionally, it was: # MB/sec.", ""});
  if (improvement_line) r.add({"Multi-Thread Improvements: # times."});
  r.add({"", r.average() + "#" + mean_unit});
  if (mb_factor) r.add({"Conventionally, it was: # MB/sec."});

  r.check([=](const std::vector<double>& v) {
    // i moves on only for lines the template really has, so these reads must keep the order in
    // which the summary lines were added above.
    std::size_t i = summary;
    const double overall = v[i++];
    const double overall_mb = mb_factor ? v[i++] : 0;
    const double improvement = improvement_line ? v[i++] : 0;
    const double mean = v[i++];
    const double mean_mb = mb_factor ? v[i++] : 0;
    expect_close(mean, overall / (ranks - 1), "mean");
    // The ratio of the overall rate to the single phase's rate; the 1e6 on both sides cancels out.
    if (improvement_line)
      expect_close(improvement, overall * 1e6 / (v[single_rate_at] * 1e6), "improvement");
    if (mb_factor) {
      expect_close(overall_mb, overall * 1e6 * mb_factor / 1048576, "overall MB/sec");
      expect_close(mean_mb, mean * 1e6 * mb_factor / 1048576, "mean MB/sec");
    }
    // Without worker lines there is nothing to add up, so the overall figure is checked only
    // through the mean.
    if (!per_worker) return;
    double sum = 0;
    for (int w = 0; w < ranks - 1; ++w) {
      const std::size_t at = first + w * per_worker_numbers;
      expect_close(v[at + 1], numerator / v[at] / 1e6, "worker rate");
      if (mb_factor)
        expect_close(v[at + 2], v[at + 1] * 1e6 * mb_factor / 1048576, "worker MB/sec");
      sum += v[at + 1];
    }
    // Worker rates of 10, 20 and 30 with a summary_step of 1 must give an overall of 60, and the
    // mean above must then be 20.
    expect_close(overall, sum / summary_step, "overall");
  });
}

constexpr double procbench_count = 134217728.0;  // 2^27
constexpr double membench_count = 16777216.0;    // 2^24

// Effective Frequency has no single phase and no lines per worker; its rates are in Giga.
constexpr WorkloadFacts procbench_workloads[] = {
    {"Effective Frequency.", "Giga Executions/sec.", "Giga Executions/sec.", 1e9, procbench_count,
     0, false, false, 1000},
    {"Float Streaming.", "Millions Executions/sec.", "Millions Executions/sec.", 1e6,
     procbench_count, 0, true, true, 1},
    {"Integer Streaming.", "Millions Executions/sec.", "Millions Executions/sec.", 1e6,
     procbench_count, 0, true, true, 1},
    {"Logic Streaming.", "Millions Executions/sec.", "Millions Executions/sec.", 1e6,
     procbench_count, 0, true, true, 1},
};

// The file prints the means of "Low speeds:" and "High speeds:" in Allocations/sec.
constexpr WorkloadFacts membench_workloads[] = {
    {"Power of Memory Allocation.", "Millions Allocations/sec.", "Millions Allocations/sec.", 1e6,
     membench_count, 0, true, true, 1},
    {"Low speeds:", "Millions Executions/sec.", "Millions Allocations/sec.", 1e6, membench_count,
     32, true, true, 1},
    {"High speeds:", "Millions Executions/sec.", "Millions Allocations/sec.", 1e6, membench_count,
     16, true, true, 1},
};

}  // namespace

Report procbench_report(bool console, int ranks, const HostOfRank& host_of_rank) {
  Report r(console, host_of_rank);
  const std::string title =
      "Quorvane :: Kelvary Benchmark MultiProcessor Lite for NetBSD Clusters on Sparc 64 bit "
      "system 2022.02.17.";
  const std::string threads = "Thread(s): " + std::to_string(ranks);
  if (console)
    r.add({"", title, copyright, support, "", "", threads, ""});
  else
    r.add({title, "", threads, ""});
  const WorkloadFacts& effective = procbench_workloads[0];
  // One rank leaves no worker, and this workload has no single phase, so its whole section is
  // absent.
  if (ranks > 1) {
    r.add({effective.title});
    // The index 0 is never read: this workload has no improvement line.
    multi_phase(r, ranks, effective, {.overall_label = "Overall, Effective Frequency was: "}, 0);
    r.add({""});
  }
  for (const WorkloadFacts& w : std::span(procbench_workloads).subspan(1)) {
    // "Integer Streaming." has a blank line more before and after it.
    const bool integer = &w == &procbench_workloads[2];
    r.add({""});
    if (integer) r.add({""});
    r.add({w.title, "Force to be single thread."});
    // The single phase prints its seconds first and its rate second, hence the + 1. With 2 ranks
    // the section above holds 2 numbers, so Float Streaming's seconds are number 2 and its rate
    // number 3. This must stand before single_phase, which adds the numbers.
    const std::size_t single_rate = r.next_number() + 1;
    single_phase(r, w);
    // With one rank the rest of the loop is skipped, including the blank line that otherwise
    // closes "Integer Streaming.".
    if (ranks == 1) continue;
    r.add({"", "Multi-Thread Enabled:"});
    multi_phase(r, ranks, w, {}, single_rate);
    if (integer) r.add({""});
  }
  r.add({""});
  return r;
}

Report membench_report(bool console, int ranks, const HostOfRank& host_of_rank) {
  Report r(console, host_of_rank);
  const std::string threads = "Thread(s): " + std::to_string(ranks);
  if (console)
    r.add({"",
           "Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD Clusters on Sparc "
           "64 bit system 2022.02.17.",
           copyright, support, "", "", "", threads, ""});
  else
    r.add(
        {"Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD  Clusters on Sparc "
         "64bit system 2022.02.17.",
         "", threads, ""});
  const WorkloadFacts &power = membench_workloads[0], &low = membench_workloads[1],
                      &high = membench_workloads[2];
  // All three single phases come before any multi phase, so each rate's index is kept until its
  // multi phase is added. Power prints two numbers and the others three, as they have an MB line:
  // the rates are at 1, 3 and 6.
  r.add({"Force to be single thread.", "", power.title});
  const std::size_t power_rate = r.next_number() + 1;
  single_phase(r, power);
  r.add({low.title});
  const std::size_t low_rate = r.next_number() + 1;
  single_phase(r, low);
  r.add({high.title});
  const std::size_t high_rate = r.next_number() + 1;
  single_phase(r, high);
  r.add({""});
  if (ranks > 1) {
    // The doubled word belongs to the expected console text. The file's report keeps the
    // workload's own mean_unit, and Power keeps it in both.
    const char* const console_mean_unit = "Millions Millions Executions/sec.";
    r.add({"Multi-Thread Enabled:", "", power.title});
    multi_phase(r, ranks, power,
                {.elapsed_label = "This thread spent: ", .overall_label = "Overall, it was: "},
                power_rate);
    r.add({"", "", "Multi-Thread Enabled:", "", low.title});
    multi_phase(r, ranks, low,
                {.elapsed_label = console ? "The system spent: " : "The spent: ",
                 .console_mean_unit = console_mean_unit},
                low_rate);
    r.add({"", "", "Multi-Thread Enabled:", "", high.title});
    multi_phase(r, ranks, high, {.console_mean_unit = console_mean_unit}, high_rate);
  }
  r.add({""});
  return r;
}

void expect_report(const std::vector<std::string>& actual, const Report& want) {
  const LineMatch m = match_lines(actual, want.lines);
  // A failed match returns here, so the checks never index into a list of numbers that is too
  // short.
  ASSERT_TRUE(m.ok) << m.failure << (want.console ? " (console)" : " (file)");
  for (const auto& check : want.checks) check(m.numbers);
}

ProgramRun run_program(const std::string& program, int ranks, int time_limit) {
  // The directory is deleted on return. The names and texts in the result stay usable, but its
  // directory then names a path that is gone.
  TempDir dir;
  JobOptions options;
  options.time_limit_seconds = time_limit;
  return run_in_directory(mpi_command(ranks, program), dir.path(), options);
}

// Replaces any working directory in options. Whatever else lies in directory after the run is
// sorted in with the program's own files, by the end of its name.
ProgramRun run_in_directory(const std::vector<std::string>& command, const std::string& directory,
                            JobOptions options) {
  ProgramRun run;
  run.directory = directory;
  options.working_directory = directory;
  run.job = run_job(command, options);
  for (const std::string& name : files_in(directory))
    (name.ends_with(".txt")    ? run.files
     : name.ends_with(".json") ? run.records
                               : run.others)
        .push_back(name);
  // The text is read only when there is exactly one such file; with none or several it stays
  // empty, and the lists of names tell which.
  if (run.files.size() == 1) run.file_text = read_file(directory + "/" + run.files[0]);
  if (run.records.size() == 1) run.record_text = read_file(directory + "/" + run.records[0]);
  return run;
}

const ProgramFacts procbench{.name = "procbench",
                             .report = procbench_report,
                             .empty_line_before_path = true,
                             .single_phases_first = false,
                             .workloads = procbench_workloads};
const ProgramFacts membench{.name = "membench",
                            .report = membench_report,
                            .empty_line_before_path = false,
                            .single_phases_first = true,
                            .workloads = membench_workloads};

// Follows the reports: with one rank procbench loses Effective Frequency, which has no single
// phase, and membench keeps all three workloads.
std::vector<WorkloadFacts> ProgramFacts::workloads_in(int ranks) const {
  std::vector<WorkloadFacts> in;
  for (const WorkloadFacts& w : workloads)
    if (ranks > 1 || w.single_phase) in.push_back(w);
  return in;
}

void expect_program_run(const ProgramRun& run, int ranks, const ProgramFacts& program,
                        const HostOfRank& host_of_rank) {
  // These come first because a run that failed would make each later mismatch mere noise, and
  // files[0] below needs exactly one file.
  ASSERT_FALSE(run.job.timed_out);
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.others, std::vector<std::string>{});
  EXPECT_NE(run.files[0].find("\n @ " + host_of_rank(0) + ".txt"), std::string::npos)
      << run.files[0];
  expect_report(split_lines(run.file_text), program.report(false, ranks, host_of_rank));

  Report console = program.report(true, ranks, host_of_rank);
  if (program.empty_line_before_path) console.add({""});
  // The results file's name itself contains a newline before " @ ", so the message with the path
  // covers more than one line and must be split like the output. The double slash is part of the
  // expected text.
  const auto path =
      split_lines("Results have been saved in a file and you can find it at: " + run.directory +
                  "//" + run.files[0]);
  console.lines.insert(console.lines.end(), path.begin(), path.end());
  console.add({"", "", "Press Enter to Exit."});
  // The path holds no '#'.
  expect_report(split_lines(run.job.out), console);
  expect_run_record(run, ranks, program, host_of_rank);
}

}  // namespace test_support
