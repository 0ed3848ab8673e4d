// benchreport: reads the result files of procbench and membench and prints them as JSON, CSV,
// statistics over runs, a comparison of two groups of runs, a health check of the hosts, an
// SVG chart, or an HTML page of them all.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>
#include <utility>

#include "chart_model.h"
#include "commands.h"
#include "comparison.h"
#include "csv_renderer.h"
#include "history_commands.h"
#include "history_store.h"
#include "host_health.h"
#include "html_renderer.h"
#include "json_renderer.h"
#include "kelvary_version.h"
#include "metrics.h"
#include "output_file.h"
#include "prometheus_renderer.h"
#include "report_page.h"
#include "result_parser.h"
#include "run_copies.h"
#include "run_groups.h"
#include "side_names.h"
#include "summary.h"
#include "svg_renderer.h"
#include "text_renderer.h"

using namespace benchreport;

namespace {

const char* const program = "benchreport";

// The runs of each side; with --keep-going, each run left out is named on standard error, and so
// are the runs read from more than one copy.
std::vector<std::vector<ResultFile>> read_sides(const std::vector<std::vector<std::string>>& sides,
                                                const Reports& r, bool& any_left_out) {
  Reading reading = read_runs(sides, r.keep_going);
  for (const std::string& message : reading.left_out)
    std::cerr << program << ": left out: " << message << "\n";
  for (const std::string& line : merged_copies_lines(reading.merged, r.list_copies))
    std::cerr << program << ": " << line << "\n";
  any_left_out = !reading.left_out.empty();
  return std::move(reading.sides);
}

// A model as --json asks: one JSON document, or text.
template <class Model>
std::string rendered(const Model& model, bool as_json) {
  return as_json ? to_json(model) : to_text(model);
}

// Whether a word among B is one of the command's options, as its CLI11 definition says, and
// whether it takes the next word as its value: "--output FILE" does, "--output=FILE", "-oFILE"
// and a flag do not. Any other word is a file.
bool is_option_of(const CLI::App& command, const std::string& word, bool& takes_value) {
  takes_value = false;
  if (word.size() < 2 || word[0] != '-') return false;
  const bool long_name = word[1] == '-';
  const std::size_t name_end = long_name ? word.find('=') : 2;
  const CLI::Option* option = command.get_option_no_throw(word.substr(0, name_end));
  if (!option) return false;
  takes_value = option->get_items_expected_min() > 0 &&
                (long_name ? name_end == std::string::npos : word.size() == 2);
  return true;
}

// "--" divides A from B; CLI11 would take both as one list. Takes B out of the command's
// arguments, leaving its options among them to CLI11; the message when they cannot work, else
// "" (also without "--", which `missing` then words; "" for none needed, and for --help).
std::string split_sides(std::vector<char*>& args, Reports& r, const CLI::App& command,
                        const std::string& missing) {
  const auto divider =
      std::find_if(args.begin() + 2, args.end(), [](char* a) { return std::string(a) == "--"; });
  if (divider == args.end()) {
    const auto help = std::find_if(args.begin() + 2, args.end(), [](char* a) {
      return std::string(a) == "--help" || std::string(a) == "-h";
    });
    return help != args.end() ? "" : missing;
  }
  std::vector<char*> options;
  for (auto a = divider + 1; a != args.end(); ++a) {
    bool takes_value = false;
    if (!is_option_of(command, *a, takes_value)) {
      r.others.emplace_back(*a);
      continue;
    }
    options.push_back(*a);
    if (takes_value && a + 1 != args.end()) options.push_back(*++a);
  }
  args.erase(divider, args.end());
  args.insert(args.end(), options.begin(), options.end());
  return r.others.empty() ? std::string(args[1]) + ": no files after \"--\"" : "";
}

// A run's files, its result file and its record, that -o must never write over.
void add_run_paths(const ResultFile& file, std::vector<std::string>& paths) {
  paths.push_back(file.path);
  if (file.record) paths.push_back(file.record->path);
}

// What the parsed command prints: read the files, compute the model, render it. Adds what it
// found to `outcome`, a run left out among it; throws what reading throws.
void report(const Reports& r, std::string& text, Outcome& outcome) {
  bool left_out = false;
  const auto read = [&] { return std::move(read_sides({r.files}, r, left_out)[0]); };
  if (r.json->parsed()) text = to_json(read());
  if (r.csv->parsed()) text = to_csv(read());
  if (r.summary->parsed()) text = rendered(summarize(read()), r.as_json);
  if (r.compare->parsed()) {
    const SideNames names = r.compare->count("--names") ? side_names(r.names) : SideNames{};
    const auto sides = read_sides({r.files, r.others}, r, left_out);
    Comparison comparison = compare_runs(sides[0], sides[1], names);
    if (r.fail_on_regression) check_regressions(comparison, r.min_effect / 100);
    text = rendered(comparison, r.as_json);
    outcome.regressed = comparison.regressions() > 0;
    outcome.undecided = r.fail_on_regression && comparison.undecided() > 0;
  }
  if (r.hosts->parsed()) {
    std::optional<HostReferences> references;
    if (!r.reference.empty()) references = read_host_references(r.reference);
    const HostCheckOptions options{r.threshold_percent / 100, r.min_runs,
                                   references ? &*references : nullptr};
    const HostHealth health = check_hosts(read(), options);
    for (const std::string& line : unused_reference_lines(health))
      std::cerr << program << ": " << line << "\n";
    text = rendered(health, r.as_json);
    outcome.flagged = health.any_flagged();
    outcome.undecided = health.any_unjudged();
  }
  if (r.metrics->parsed()) {
    if (r.metrics_min_runs > r.metrics_runs)
      throw InputError("metrics: --min-runs " + std::to_string(r.metrics_min_runs) +
                       " is more than --runs " + std::to_string(r.metrics_runs) +
                       ": no host could ever be flagged");
    const std::vector<ResultFile> files = read();
    const MetricsOptions options{r.metrics_runs,
                                 {r.threshold_percent / 100, r.metrics_min_runs, nullptr}};
    const Metrics metrics = metrics_of(files, options);
    for (const std::string& message : metrics.left_out)
      std::cerr << program << ": left out: " << message << "\n";
    text = to_prometheus(metrics);
    std::vector<std::string> inputs;
    for (const ResultFile& f : files) add_run_paths(f, inputs);
    if (!r.metrics_output.empty()) write_output(r.metrics_output, std::exchange(text, ""), inputs);
  }
  outcome.input_failed = left_out;
}

// The report page of A, and of B against A, written to -o; no run's file or record may be
// written over.
int write_page(const Reports& r) {
  bool left_out = false;
  const auto sides = read_sides({r.files, r.others}, r, left_out);
  std::vector<std::string> inputs;
  for (const auto& side : sides)
    for (const ResultFile& f : side) add_run_paths(f, inputs);
  ReportPage page = report_page(sides[0], sides[1]);
  if (!r.html_db.empty()) {
    const std::string db = history_path(r.html_db);
    page.history = build_history(distinct_runs(HistoryStore(db, false), std::cerr), {});
    inputs.push_back(db);
  }
  write_output(r.html_output, render_html(page), inputs);
  return left_out ? input_error : written;
}

// At most this many runs named when chart is given several.
constexpr std::size_t most_runs_named = 5;

// The chart of the one run that `in` names (its file, its record, or both), written to `out`;
// the run's record is an input too, that -o must not write over. Several runs are refused: a
// chart is of one run.
void write_chart(const std::vector<std::string>& in, const std::string& out) {
  std::vector<ResultFile> runs = std::move(read_runs({in}, false).sides[0]);
  if (runs.size() != 1) {
    std::string named;
    for (std::size_t i = 0; i < runs.size() && i < most_runs_named; ++i)
      named += (i ? ", " : "") + shown_path(runs[i].path);
    if (runs.size() > most_runs_named)
      named += " and " + std::to_string(runs.size() - most_runs_named) + " more";
    throw InputError("chart: a chart is of one run, and these are " + runs_text(runs.size()) +
                     (named.empty() ? "" : " (" + named + ")") +
                     "; name one run's result file, its record, or both");
  }
  const ResultFile& file = runs[0];
  std::vector<std::string> inputs;
  add_run_paths(file, inputs);
  write_output(out, render_svg(chart_model(file)), inputs);
}

int refuse(const std::string& message) {
  std::cerr << program << ": " << message << "\n";
  return input_error;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (| head) is a failed write, said and exit status 1, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app;
  const std::string version = std::string(program) + " " KELVARY_VERSION "\n";
  Reports reports;
  ChartCommand chart;
  define_commands(app, version, reports, chart);

  // A first word that is no subcommand is named as such.
  const auto commands = app.get_subcommands({});
  const auto is_subcommand = [&](const std::string& word) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const CLI::App* c) { return c->get_name() == word; });
  };
  if (argc > 1 && argv[1][0] != '-' && !is_subcommand(argv[1]))
    return refuse(std::string("unknown subcommand \"") + argv[1] + "\"; see benchreport --help");

  std::vector<char*> args(argv, argv + argc);
  if (argc > 1 && std::string(argv[1]) == "compare")
    if (const std::string message = split_sides(args, reports, *reports.compare,
                                                "compare: give the two groups as A... -- B...");
        !message.empty())
      return refuse(message);
  if (argc > 1 && std::string(argv[1]) == "html")
    if (const std::string message = split_sides(args, reports, *reports.html, ""); !message.empty())
      return refuse(message);
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help() << std::flush;
    return std::cout ? written : output_error;
  } catch (const CLI::CallForVersion&) {
    std::cout << version << std::flush;
    return std::cout ? written : output_error;
  } catch (const CLI::ParseError& e) {
    return refuse(std::string(e.what()) + "; see benchreport --help");
  }

  std::string text;
  Outcome outcome;
  try {
    report(reports, text, outcome);
    if (reports.history.record->parsed()) record_runs(reports.history, std::cerr);
    if (reports.history.history->parsed()) outcome = show_history(reports.history, text, std::cerr);
    if (chart.command->parsed()) {
      write_chart(chart.in, chart.out);
      return written;
    }
    if (reports.html->parsed()) return write_page(reports);
  } catch (const InputError& e) {
    return refuse(e.what());
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return output_error;
  }
  try {
    write_all(STDOUT_FILENO, text, "writing standard output failed: ");
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    outcome.output_failed = true;
  }
  return exit_status(outcome);
}
