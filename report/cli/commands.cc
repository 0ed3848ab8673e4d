#include "commands.h"

#include <cstdlib>

namespace benchreport {

namespace {

constexpr ExitStatus statuses[] = {
    {written, "written, and every check asked for passed"},
    {output_error, "the output could not be written"},
    {input_error,
     "an input that is not a faithful result file or console copy (with --keep-going: one was "
     "left out), a history that cannot be used (damaged, locked, not a history, or read-only for "
     "record), or a command line that cannot work"},
    {hosts_flagged, "(hosts) a host is flagged"},
    {regression_found, "(compare --fail-on-regression) B is significantly below A"},
    {regression_found, "(history --fail-on-change) a series' latest segment is a significant loss"},
    {could_not_judge,
     "(compare --fail-on-regression) no regression, but a verdict is too few runs to decide"},
    {could_not_judge,
     "(hosts) no host flagged, but a program has fewer runs than --min-runs, or --reference "
     "names it but covers none of its runs"},
    {could_not_judge,
     "(history --fail-on-change) no loss, but a series is too short for a change to be found, or "
     "no run matches"},
};

// --keep-going, the same for every command that reads several runs.
void add_keep_going(CLI::App* command, bool& keep_going) {
  command->add_flag("--keep-going", keep_going,
                    "leave out each file that is not a faithful result file or console copy, "
                    "naming it on standard error, and report the others; exit status 2 then");
}

// --copies, the same for every command that reads runs.
void add_copies(CLI::App* command, bool& list_copies) {
  command->add_flag("--copies", list_copies,
                    "name on standard error each run read from more than one copy (its result "
                    "file, record, console copy or a copy of a file) and the copy its figures "
                    "come from, instead of one line for all");
}

// What a FILE argument may be.
const char* const files =
    "result files, console copies, directories of them, or - for standard input";

// A number's range, checked and said in words (CLI11's own checks name their limits in full
// digits, up to the largest double).
CLI::Validator number_in(bool (*fits)(double), const char* range) {
  return CLI::Validator(
      [fits, range](const std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return end != text.c_str() && !*end && fits(v) ? "" : range;
      },
      "");
}

// A number of runs: --runs, --min-runs and --last.
CLI::Validator run_count() {
  return number_in([](double v) { return v >= 1; }, "a number of runs, at least 1");
}

// --threshold, as hosts and metrics judge a host.
void add_threshold(CLI::App& command, double& threshold_percent) {
  command
      .add_option("--threshold", threshold_percent,
                  "P: flag a host below P % of its runs' median worker (above 0, at most 100)")
      ->capture_default_str()
      ->check(
          number_in([](double v) { return v > 0 && v <= 100; }, "a per cent above 0, at most 100"));
}

// compare's own options: a regression check a CI job fails on, and the sides' names.
void add_compare_options(CLI::App& compare, Reports& r) {
  compare.add_flag("--json", r.as_json, "one JSON document");
  auto* fail = compare.add_flag(
      "--fail-on-regression", r.fail_on_regression,
      "exit status 4 when B is significantly below A (after Holm) by more than --min-effect, "
      "else 5 when a verdict is too few runs to decide");
  compare
      .add_option("--min-effect", r.min_effect,
                  "the smallest loss of B's median against A's, in per cent, that fails")
      ->default_val(5)
      ->check(
          number_in([](double v) { return v >= 0 && v < 100; }, "a per cent from 0 to below 100"))
      ->type_name("P")
      ->needs(fail);
  compare.add_option("--names", r.names, "the two sides' names in every line, as A,B")
      ->type_name("A,B");
}

// metrics: the latest run's figures for a node exporter's textfile collector.
void add_metrics(CLI::App& app, Reports& r) {
  r.metrics = app.add_subcommand(
      "metrics",
      "the latest run per program, version, rank count and build in the Prometheus text format");
  r.metrics->add_option("FILE", r.files, files)->required();
  r.metrics
      ->add_option("-o,--output", r.metrics_output,
                   "the file to write, through a temporary file beside it renamed into place "
                   "as the node exporter's textfile collector needs; - for standard output")
      ->type_name("FILE.prom");
  r.metrics
      ->add_option("--runs", r.metrics_runs,
                   "K: judge each host over the latest K runs of its program, version and rank "
                   "count, as benchreport hosts does, so that one noisy run flags none")
      ->capture_default_str()
      ->check(run_count());
  r.metrics
      ->add_option("--min-runs", r.metrics_min_runs,
                   "N: with fewer of those runs, flag no host (kelvary_host_judged_runs says how "
                   "many there were)")
      ->capture_default_str()
      ->check(run_count());
  add_threshold(*r.metrics, r.threshold_percent);
  add_keep_going(r.metrics, r.keep_going);
  add_copies(r.metrics, r.list_copies);
}

void add_reports(CLI::App& app, Reports& r) {
  r.json = app.add_subcommand("json", "all figures of the files as one JSON document");
  r.json->add_option("FILE", r.files, files)->required();
  r.csv = app.add_subcommand("csv",
                             "all figures as one table, a row per file, workload, phase and rank");
  r.csv->add_option("FILE", r.files, files)->required();
  r.summary = app.add_subcommand(
      "summary",
      "repeated runs per program, rank count and build: minimum, median and maximum, spread per "
      "rank, stragglers");
  r.summary->add_option("FILE", r.files, files)->required();
  r.summary->add_flag("--json", r.as_json, "one JSON document");
  r.compare = app.add_subcommand(
      "compare",
      "B against A with a Mann-Whitney U test per workload: benchreport compare A... -- B...");
  r.compare->add_option("A", r.files, "A's result files, console copies, directories of them, or -")
      ->required();
  add_compare_options(*r.compare, r);
  r.hosts = app.add_subcommand(
      "hosts",
      "each host's ranks against their runs' median worker; exit status 3 when a host is flagged");
  r.hosts->add_option("FILE", r.files, files)->required();
  r.hosts->add_flag("--json", r.as_json, "one JSON document");
  for (CLI::App* command : {r.json, r.csv, r.summary, r.compare, r.hosts}) {
    add_keep_going(command, r.keep_going);
    add_copies(command, r.list_copies);
  }
  add_threshold(*r.hosts, r.threshold_percent);
  r.hosts
      ->add_option("--min-runs", r.min_runs,
                   "N: with fewer runs of a program, flag none of its hosts and say so; exit "
                   "status 5 then, unless a host is flagged")
      ->capture_default_str()
      ->check(run_count());
  r.hosts->add_option("--reference", r.reference,
                      "FILE: each worker's expected rate and lower bound per program, rank count "
                      "and workload (JSON, format benchreport-reference/1)");
  add_metrics(app, r);
}

// --db '' names no file: refused, rather than taken for the default.
const CLI::Validator named_file(
    [](const std::string& text) {
      return text.empty() ? std::string("an empty path names no database") : std::string();
    },
    "");

// record and history, over the database that --db, BENCHREPORT_DB or the default names.
void add_history_commands(CLI::App& app, HistoryCommands& h) {
  const char* const db =
      "FILE: the history database; default $BENCHREPORT_DB, else "
      "$XDG_DATA_HOME/kelvary/history.sqlite, else ~/.local/share/kelvary/history.sqlite";
  h.record = app.add_subcommand(
      "record", "store faithful result files in the history; a file stored already is left out");
  h.record->add_option("--db", h.db, db)->check(named_file);
  h.record->add_option("FILE", h.files, "result files, console copies or directories of them")
      ->required();
  add_copies(h.record, h.list_copies);
  h.history = app.add_subcommand(
      "history",
      "the runs of the history in time order per program, rank count, build and workload, and "
      "where a figure changed");
  h.history->add_option("--db", h.db, db)->check(named_file);
  h.history->add_option("--program", h.program, "P: only runs of procbench or membench");
  h.history->add_option("--workload", h.workload, "W: only the workload titled W");
  h.history->add_option("--host", h.host,
                        "H: that host's rate relative to its runs' median worker, and its changes");
  h.history->add_flag("--json", h.as_json, "one JSON document");
  h.history->add_option("--since", h.since, "DATE: only runs started then or later (YYYY-MM-DD)");
  h.history->add_option("--last", h.last, "N: only the latest N runs of each workload")
      ->check(run_count());
  h.history->add_flag("--fail-on-change", h.fail_on_change,
                      "exit status 4 when a series' latest segment is a significant loss, else 5 "
                      "when a series is too short for a change to be found");
}

// The report page, written to a file as the chart is.
void add_html(CLI::App& app, Reports& r) {
  r.html = app.add_subcommand(
      "html",
      "one self-contained HTML page of the runs: summary, the hosts' heat map, each run's chart; "
      "with A... -- B... also B against A");
  r.html->add_option("A", r.files, files)->required();
  r.html->add_option("-o,--output", r.html_output, "the HTML file to write, - for standard output")
      ->required();
  r.html
      ->add_option("--db", r.html_db,
                   "FILE: also each workload's history from this database, with its changes")
      ->check(named_file);
  add_keep_going(r.html, r.keep_going);
  add_copies(r.html, r.list_copies);
}

}  // namespace

const char* const exit_status_order =
    "when several apply, 1 comes first, then 2, then 3 or 4, then 5";

std::span<const ExitStatus> exit_statuses() { return statuses; }

int exit_status(const Outcome& o) {
  // Nothing to read matters first; a run left out, then, makes what was written incomplete.
  if (o.output_failed) return output_error;
  if (o.input_failed) return input_error;
  if (o.flagged) return hosts_flagged;
  if (o.regressed) return regression_found;
  if (o.undecided) return could_not_judge;
  return written;
}

void define_commands(CLI::App& app, const std::string& version, Reports& reports,
                     ChartCommand& chart) {
  app.description(
      "benchreport: the result files of procbench and membench as JSON, CSV, statistics, "
      "comparisons, a health check of the hosts and charts");
  app.require_subcommand(1);
  app.set_version_flag("--version", version);
  add_reports(app, reports);
  add_html(app, reports);
  add_history_commands(app, reports.history);
  chart.command = app.add_subcommand("chart", "an SVG chart of one run");
  chart.command
      ->add_option("FILE", chart.in,
                   "the run's result file, console copy or record, or both its file and record")
      ->required();
  chart.command
      ->add_option("-o,--output", chart.out, "the SVG file to write, - for standard output")
      ->required();
  std::string footer = "Exit status:";
  for (const ExitStatus& s : statuses)
    footer += " " + std::to_string(s.status) + " " + s.when + ";";
  app.footer(footer + " " + exit_status_order + ".");
}

}  // namespace benchreport
