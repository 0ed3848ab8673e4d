// benchreport's command line: its subcommands, their options and its exit statuses, which both
// --help and the manual page show, so that the two cannot disagree.
#pragma once

#include <CLI/CLI.hpp>
#include <span>
#include <string>
#include <vector>

#include "run_statistics.h"

namespace benchreport {

inline constexpr int written = 0;
inline constexpr int output_error = 1;  // the output could not be written
inline constexpr int input_error = 2;   // an input or the command line that cannot work
inline constexpr int hosts_flagged = 3;
inline constexpr int regression_found = 4;  // compare's and history's checks
inline constexpr int could_not_judge = 5;   // a check with too few runs to decide, and no finding

// What a command came to. A finding (a host flagged, a regression or a loss) is never hidden by a
// check that could not judge, and one that could not judge never passes as written.
struct Outcome {
  bool input_failed = false, output_failed = false;
  bool flagged = false, regressed = false, undecided = false;
};

// Its exit status, first that applies: output_error, input_error, hosts_flagged or
// regression_found, could_not_judge, written.
int exit_status(const Outcome& outcome);

// That order in words, as --help's footer and the manual page give it.
extern const char* const exit_status_order;

struct ExitStatus {
  int status;
  const char* when;
};

// Every exit status, in order, as --help's footer and the manual page tell them.
std::span<const ExitStatus> exit_statuses();

// record and history: the runs kept in an SQLite database, and what was asked of them.
struct HistoryCommands {
  CLI::App *record = nullptr, *history = nullptr;
  std::string db;                  // --db; "" for BENCHREPORT_DB or the default
  std::vector<std::string> files;  // record's
  bool list_copies = false;        // record's --copies
  std::string program, workload, host, since;
  std::size_t last = 0;
  bool as_json = false, fail_on_change = false;
};

// The commands that print to standard output, and what they were given.
struct Reports {
  CLI::App *json = nullptr, *csv = nullptr, *summary = nullptr, *compare = nullptr,
           *hosts = nullptr;
  std::vector<std::string> files, others;  // others: B of compare
  bool as_json = false, keep_going = false;
  bool list_copies = false;  // --copies: a line per run read from more than one copy
  // hosts: the threshold in per cent, the fewest runs to flag a host, the reference file
  double threshold_percent = 100 * straggler_share;
  std::size_t min_runs = 1;
  std::string reference;
  // compare: --fail-on-regression, --min-effect in per cent, --names as given
  bool fail_on_regression = false;
  double min_effect = 5;
  std::string names;
  // metrics: the command, the .prom file -o names ("" for standard output), and the latest runs
  // each host is judged over (--runs, --min-runs; --threshold is hosts')
  CLI::App* metrics = nullptr;
  std::string metrics_output;
  std::size_t metrics_runs = 5, metrics_min_runs = 3;
  HistoryCommands history;
  // html: the page of files (A) and others (B), written to html_output
  CLI::App* html = nullptr;
  std::string html_output, html_db;  // html_db: --db, "" for no history
};

// The chart of one run, written to a file of its own; `in` may name the run's result file and
// its record both.
struct ChartCommand {
  CLI::App* command = nullptr;
  std::vector<std::string> in;
  std::string out;
};

// The whole command line, into `app`: the commands of `reports` and of `chart`, --version
// printing `version`, and the exit statuses as the footer. Both must outlive `app`.
void define_commands(CLI::App& app, const std::string& version, Reports& reports,
                     ChartCommand& chart);

}  // namespace benchreport
