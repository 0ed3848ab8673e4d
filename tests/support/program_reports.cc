// The exact report of each program as line templates, with the checks that tie its numbers
// together.
#include "support/program_reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/report_match.h"

namespace test_support {

namespace {

const char* const copyright =
    "Copyright (C) 2022 The Kelvary Benchmark project. Free to run, share and compare.";
const char* const support =
    "Support: report problems to the Kelvary Benchmark project's issue tracker.";

}  // namespace

std::string local_host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

void Report::add(std::initializer_list<std::string> more) { lines.insert(lines.end(), more); }

std::size_t Report::next_number() const {
  std::size_t n = 0;
  for (const auto& l : lines) n += std::count(l.begin(), l.end(), '#');
  return n;
}

std::string Report::average() const {
  return console ? "Among all nodes, the average per thread was: "
                 : "Among all nodes, the average per thread  was: ";
}

void Report::check(std::function<void(const std::vector<double>&)> f) {
  checks.push_back(std::move(f));
}

namespace {

void expect_close(double printed, double exact, const char* what) {
  EXPECT_TRUE(close_to_printed(printed, exact))
      << what << ": printed " << printed << ", from the other lines " << exact;
}

// "The system spent: # Secs. " then "It was: # <unit>": the rate is N over the seconds.
void single_phase(Report& r, double numerator, const std::string& unit, double mb_factor = 0) {
  const std::size_t at = r.next_number();
  r.add({"The system spent: # Secs. ", "It was: #" + unit});
  if (mb_factor) r.add({"Conventionally, it was: # MB/sec."});
  r.check([=](const std::vector<double>& v) {
    expect_close(v[at + 1], numerator / v[at] / 1e6, "single-phase rate");
    if (mb_factor)
      expect_close(v[at + 2], v[at + 1] * 1e6 * mb_factor / 1048576, "single-phase MB/sec");
  });
  r.add({""});
}

struct MultiTexts {
  std::string elapsed_label = "The system spent: ";
  std::string unit;
  std::string average_unit;
  std::string overall_label = "Overall, It was: ";
  double mb_factor = 0;
  double summary_step = 1;
  bool per_worker = true;
  bool improvement = true;
};

// The workers' lines and the summary; single_rate_at indexes the single phase's rate.
void multi_phase(Report& r, int ranks, double numerator, const MultiTexts& t,
                 std::size_t single_rate_at) {
  const std::size_t first = r.next_number();
  const std::size_t per_worker_numbers = t.mb_factor ? 3 : 2;
  if (t.per_worker)
    for (int w = 1; w < ranks; ++w) {
      const std::string prefix = "Thread:" + std::to_string(w) + " @" + r.host_of_rank(w) + " ";
      r.add({prefix + t.elapsed_label + "# Secs. ", prefix + "It was: #" + t.unit});
      if (t.mb_factor) r.add({"Conventionally, it was: # MB/sec."});
    }
  const std::size_t summary = r.next_number();
  r.add({"", t.overall_label + "#" + t.unit});
  if (t.mb_factor) r.add({"Conventionally, it was: # MB/sec.", ""});
  if (t.improvement) r.add({"Multi-Thread Improvements: # times."});
  r.add({"", r.average() + "#" + t.average_unit});
  if (t.mb_factor) r.add({"Conventionally, it was: # MB/sec."});

  r.check([=](const std::vector<double>& v) {
    std::size_t i = summary;
    const double overall = v[i++];
    const double overall_mb = t.mb_factor ? v[i++] : 0;
    const double improvement = t.improvement ? v[i++] : 0;
    const double mean = v[i++];
    const double mean_mb = t.mb_factor ? v[i++] : 0;
    expect_close(mean, overall / (ranks - 1), "mean");
    if (t.improvement)
      expect_close(improvement, overall * 1e6 / (v[single_rate_at] * 1e6), "improvement");
    if (t.mb_factor) {
      expect_close(overall_mb, overall * 1e6 * t.mb_factor / 1048576, "overall MB/sec");
      expect_close(mean_mb, mean * 1e6 * t.mb_factor / 1048576, "mean MB/sec");
    }
    if (!t.per_worker) return;
    double sum = 0;
    for (int w = 0; w < ranks - 1; ++w) {
      const std::size_t at = first + w * per_worker_numbers;
      expect_close(v[at + 1], numerator / v[at] / 1e6, "worker rate");
      if (t.mb_factor)
        expect_close(v[at + 2], v[at + 1] * 1e6 * t.mb_factor / 1048576, "worker MB/sec");
      sum += v[at + 1];
    }
    expect_close(overall, sum / t.summary_step, "overall");
  });
}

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
  constexpr double n = 134217728.0;
  const std::string millions = " Millions Executions/sec.";
  if (ranks > 1) {
    r.add({"Effective Frequency."});
    multi_phase(r, ranks, n,
                {.unit = " Giga Executions/sec.",
                 .average_unit = " Giga Executions/sec.",
                 .overall_label = "Overall, Effective Frequency was: ",
                 .summary_step = 1000,
                 .per_worker = false,
                 .improvement = false},
                0);
    r.add({""});
  }
  const char* titles[] = {"Float Streaming.", "Integer Streaming.", "Logic Streaming."};
  for (const char* workload : titles) {
    r.add({""});
    if (workload == titles[1]) r.add({""});
    r.add({workload, "Force to be single thread."});
    const std::size_t single_rate = r.next_number() + 1;
    single_phase(r, n, millions);
    if (ranks == 1) continue;
    r.add({"", "Multi-Thread Enabled:"});
    multi_phase(r, ranks, n, {.unit = millions, .average_unit = millions}, single_rate);
    if (workload == titles[1]) r.add({""});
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
  constexpr double n = 16777216.0;
  const std::string allocations = " Millions Allocations/sec.",
                    executions = " Millions Executions/sec.";
  r.add({"Force to be single thread.", "", "Power of Memory Allocation."});
  const std::size_t power_rate = r.next_number() + 1;
  single_phase(r, n, allocations);
  r.add({"Low speeds:"});
  const std::size_t low_rate = r.next_number() + 1;
  single_phase(r, n, executions, 32);
  r.add({"High speeds:"});
  const std::size_t high_rate = r.next_number() + 1;
  single_phase(r, n, executions, 16);
  r.add({""});
  if (ranks > 1) {
    const std::string average_unit = console ? " Millions Millions Executions/sec." : allocations;
    r.add({"Multi-Thread Enabled:", "", "Power of Memory Allocation."});
    multi_phase(r, ranks, n,
                {.elapsed_label = "This thread spent: ",
                 .unit = allocations,
                 .average_unit = allocations,
                 .overall_label = "Overall, it was: "},
                power_rate);
    r.add({"", "", "Multi-Thread Enabled:", "", "Low speeds:"});
    multi_phase(r, ranks, n,
                {.elapsed_label = console ? "The system spent: " : "The spent: ",
                 .unit = executions,
                 .average_unit = average_unit,
                 .mb_factor = 32},
                low_rate);
    r.add({"", "", "Multi-Thread Enabled:", "", "High speeds:"});
    multi_phase(r, ranks, n, {.unit = executions, .average_unit = average_unit, .mb_factor = 16},
                high_rate);
  }
  r.add({""});
  return r;
}

void expect_report(const std::vector<std::string>& actual, const Report& want) {
  const LineMatch m = match_lines(actual, want.lines);
  ASSERT_TRUE(m.ok) << m.failure << (want.console ? " (console)" : " (file)");
  for (const auto& check : want.checks) check(m.numbers);
}

ProgramRun run_program(const std::string& program, int ranks, int time_limit) {
  TempDir dir;
  JobOptions options;
  options.time_limit_seconds = time_limit;
  return run_in_directory(mpi_command(ranks, program), dir.path(), options);
}

ProgramRun run_in_directory(const std::vector<std::string>& command, const std::string& directory,
                            JobOptions options) {
  ProgramRun run;
  run.directory = directory;
  options.working_directory = directory;
  run.job = run_job(command, options);
  run.files = files_in(directory);
  if (run.files.size() == 1) run.file_text = read_file(directory + "/" + run.files[0]);
  return run;
}

const ProgramFacts procbench{.name = "procbench",
                             .report = procbench_report,
                             .empty_line_before_path = true,
                             .workloads = 4,
                             .workers_only_workload = "Effective Frequency."};
const ProgramFacts membench{.name = "membench",
                            .report = membench_report,
                            .empty_line_before_path = false,
                            .workloads = 3,
                            .workers_only_workload = nullptr};

void expect_program_run(const ProgramRun& run, int ranks, const ProgramFacts& program,
                        const HostOfRank& host_of_rank) {
  ASSERT_FALSE(run.job.timed_out);
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_NE(run.files[0].find("\n @ " + host_of_rank(0) + ".txt"), std::string::npos)
      << run.files[0];
  expect_report(split_lines(run.file_text), program.report(false, ranks, host_of_rank));

  Report console = program.report(true, ranks, host_of_rank);
  if (program.empty_line_before_path) console.add({""});
  const auto path =
      split_lines("Results have been saved in a file and you can find it at: " + run.directory +
                  "//" + run.files[0]);
  console.lines.insert(console.lines.end(), path.begin(), path.end());
  console.add({"", "", "Press Enter to Exit."});
  // The path holds no '#'.
  expect_report(split_lines(run.job.out), console);
}

}  // namespace test_support
