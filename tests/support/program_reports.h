// What procbench and membench print, line by line, and the runs that check it.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "support/job_runner.h"

namespace test_support {

std::string local_host_name();

// The host name a rank reports as its processor name.
using HostOfRank = std::function<std::string(int rank)>;

// Report lines of one stream as templates ('#' for each number), with the
// checks that tie the numbers together, run once the lines have matched.
class Report {
 public:
  Report(bool console, HostOfRank host_of_rank)
      : console(console), host_of_rank(std::move(host_of_rank)) {}
  const bool console;
  const HostOfRank host_of_rank;
  std::vector<std::string> lines;
  std::vector<std::function<void(const std::vector<double>&)>> checks;

  void add(std::initializer_list<std::string> more);
  std::size_t next_number() const;  // index of the next '#' to be added
  std::string average() const;
  void check(std::function<void(const std::vector<double>&)> f);
};

using ReportBuilder = Report (*)(bool console, int ranks, const HostOfRank& host_of_rank);
Report procbench_report(bool console, int ranks, const HostOfRank& host_of_rank);
Report membench_report(bool console, int ranks, const HostOfRank& host_of_rank);

// What the tests know of one workload's lines in the result file.
struct WorkloadFacts {
  const char* title;      // "Float Streaming."
  const char* unit;       // of its rates, "Millions Executions/sec."
  const char* mean_unit;  // of the mean per worker
  double rate_scale;      // a printed rate times this is per second: 1e6 "Millions", 1e9 "Giga"
  double numerator;       // each rate is this count over the seconds
  double mb_factor;       // bytes a count for its "MB/sec." lines; 0: none
  bool single_phase;      // rank 0's single phase, and the improvement over it
  bool per_worker;        // a line pair per worker
  double summary_step;    // the summary's rates are the workers' in millions over this
};

// What the tests know of each program, in one place.
struct ProgramFacts {
  const char* name;
  ReportBuilder report;
  bool empty_line_before_path;               // on the console, before the path line
  bool single_phases_first;                  // every single phase, then every multi phase
  std::span<const WorkloadFacts> workloads;  // in the file's order

  // The workloads a file of that many ranks holds, in its order.
  std::vector<WorkloadFacts> workloads_in(int ranks) const;
  int workloads_with(int ranks) const { return static_cast<int>(workloads_in(ranks).size()); }
};
extern const ProgramFacts procbench;
extern const ProgramFacts membench;

// Matches the lines and then runs the report's checks on its numbers.
void expect_report(const std::vector<std::string>& actual, const Report& want);

struct ProgramRun {
  JobResult job;
  std::vector<std::string> files;    // the result files (.txt) the run left in its directory
  std::vector<std::string> records;  // the run records (.json) it left there
  std::vector<std::string> others;   // any other file there
  std::string file_text;             // the result file, when there is exactly one
  std::string record_text;           // the record, when there is exactly one
  std::string directory;
};

// Runs the program under the launcher with the ranks, in a fresh directory.
ProgramRun run_program(const std::string& program, int ranks, int time_limit = 600);
// Runs a whole command in the given (empty) directory.
ProgramRun run_in_directory(const std::vector<std::string>& command, const std::string& directory,
                            JobOptions options = {});

// Exit status 0, one result file named after rank 0's host, the exact report on the console
// and in the file, and beside it its run record, agreeing with it (expect_run_record).
void expect_program_run(
    const ProgramRun& run, int ranks, const ProgramFacts& program,
    const HostOfRank& host_of_rank = [](int) { return local_host_name(); });

}  // namespace test_support
