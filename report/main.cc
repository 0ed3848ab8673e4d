// benchreport: reads the result files of procbench and membench and prints them as JSON, CSV,
// statistics over runs, a comparison of two groups of runs, a health check of the hosts, or an
// SVG chart.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <set>
#include <utility>

#include "chart_model.h"
#include "comparison.h"
#include "csv_renderer.h"
#include "host_health.h"
#include "json_renderer.h"
#include "kelvary_version.h"
#include "output_file.h"
#include "result_parser.h"
#include "summary.h"
#include "svg_renderer.h"
#include "text_renderer.h"

using namespace benchreport;

namespace {

constexpr int written = 0;
constexpr int output_error = 1;  // the output could not be written
constexpr int input_error = 2;   // an input or the command line that cannot work
constexpr int hosts_flagged = 3;
constexpr int regression_found = 4;  // compare --fail-on-regression

const char* const program = "benchreport";

// A and B of compare, read together: a run on both sides is the same run twice.
std::pair<std::vector<ResultFile>, std::vector<ResultFile>> read_sides(
    const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<ResultFile>> sides = read_result_file_sides({a, b});
  return {std::move(sides[0]), std::move(sides[1])};
}

// A model as --json asks: one JSON document, or text.
template <class Model>
std::string rendered(const Model& model, bool as_json) {
  return as_json ? to_json(model) : to_text(model);
}

// The commands that print to standard output, and what they were given.
struct Reports {
  CLI::App *json = nullptr, *csv = nullptr, *summary = nullptr, *compare = nullptr,
           *hosts = nullptr;
  std::vector<std::string> files, others;  // others: B of compare
  bool as_json = false;
  // compare: --fail-on-regression, --min-effect in per cent, --names as given.
  bool fail_on_regression = false;
  double min_effect = 5;
  std::string names;
};

// compare's own options: a regression check a CI job fails on, and the sides' names.
void add_compare_options(CLI::App& compare, Reports& r) {
  compare.add_flag("--json", r.as_json, "one JSON document");
  auto* fail = compare.add_flag(
      "--fail-on-regression", r.fail_on_regression,
      "exit status 4 when B is significantly below A (after Holm) by more than --min-effect");
  compare
      .add_option("--min-effect", r.min_effect,
                  "the smallest loss of B's median against A's, in per cent, that fails")
      ->default_val(5)
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            const double v = std::strtod(text.c_str(), nullptr);
            return v >= 0 && v < 100 ? "" : "a per cent from 0 to below 100";
          },
          ""))
      ->type_name("P")
      ->needs(fail);
  compare.add_option("--names", r.names, "the two sides' names in every line, as A,B")
      ->type_name("A,B");
}

void add_reports(CLI::App& app, Reports& r) {
  r.json = app.add_subcommand("json", "all figures of the files as one JSON document");
  r.json->add_option("FILE", r.files, "result files")->required();
  r.csv = app.add_subcommand("csv",
                             "all figures as one table, a row per file, workload, phase and rank");
  r.csv->add_option("FILE", r.files, "result files")->required();
  r.summary = app.add_subcommand(
      "summary",
      "repeated runs per program and rank count: minimum, median and maximum, spread per rank, "
      "stragglers");
  r.summary->add_option("FILE", r.files, "result files")->required();
  r.summary->add_flag("--json", r.as_json, "one JSON document");
  r.compare = app.add_subcommand(
      "compare",
      "B against A with a Mann-Whitney U test per workload: benchreport compare A... -- B...");
  r.compare->add_option("A", r.files, "result files of A")->required();
  add_compare_options(*r.compare, r);
  r.hosts = app.add_subcommand(
      "hosts",
      "each host's ranks against their runs' median worker; exit status 3 when a host is flagged");
  r.hosts->add_option("FILE", r.files, "result files")->required();
  r.hosts->add_flag("--json", r.as_json, "one JSON document");
}

// compare's options, which may stand among B too; those that take a value.
bool is_compare_option(const std::string& a, bool& takes_value) {
  for (const char* name : {"--min-effect", "--names"}) {
    takes_value = a == name;
    if (takes_value || a.starts_with(std::string(name) + "=")) return true;
  }
  return a == "--json" || a == "--fail-on-regression";
}

// "--" divides A from B; CLI11 would take both as one list. Takes B out of compare's arguments,
// leaving its options among them to CLI11; the message when they cannot work, else "" (also for
// --help without "--").
std::string split_compare(std::vector<char*>& args, Reports& r) {
  const auto divider =
      std::find_if(args.begin() + 2, args.end(), [](char* a) { return std::string(a) == "--"; });
  if (divider == args.end()) {
    const auto help = std::find_if(args.begin() + 2, args.end(), [](char* a) {
      return std::string(a) == "--help" || std::string(a) == "-h";
    });
    return help != args.end() ? "" : "compare: give the two groups as A... -- B...";
  }
  std::vector<char*> options;
  for (auto a = divider + 1; a != args.end(); ++a) {
    bool takes_value = false;
    if (!is_compare_option(*a, takes_value)) {
      r.others.emplace_back(*a);
      continue;
    }
    options.push_back(*a);
    if (takes_value && a + 1 != args.end()) options.push_back(*++a);
  }
  args.erase(divider, args.end());
  args.insert(args.end(), options.begin(), options.end());
  return r.others.empty() ? "compare: no files after \"--\"" : "";
}

// What the parsed command prints: read the files, compute the model, render it. Returns the
// exit status; throws what reading throws.
int report(const Reports& r, std::string& text) {
  if (r.json->parsed()) text = to_json(read_result_files(r.files));
  if (r.csv->parsed()) text = to_csv(read_result_files(r.files));
  if (r.summary->parsed()) text = rendered(summarize(read_result_files(r.files)), r.as_json);
  if (r.compare->parsed()) {
    const SideNames names = r.compare->count("--names") ? side_names(r.names) : SideNames{};
    const auto [a, b] = read_sides(r.files, r.others);
    Comparison comparison = compare_runs(a, b, names);
    if (r.fail_on_regression) check_regressions(comparison, r.min_effect / 100);
    text = rendered(comparison, r.as_json);
    if (comparison.regressions()) return regression_found;
  }
  if (r.hosts->parsed()) {
    const HostHealth health = check_hosts(read_result_files(r.files));
    text = rendered(health, r.as_json);
    if (health.any_flagged()) return hosts_flagged;
  }
  return written;
}

// The chart of the run that `in` names, written to `out`; the run's record is an input too, that
// -o must not write over.
void write_chart(const std::string& in, const std::string& out) {
  const ResultFile file = read_result_file(in);
  std::vector<std::string> inputs{file.path};
  if (file.record) inputs.push_back(file.record->path);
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
  CLI::App app{
      "benchreport: the result files of procbench and membench as JSON, CSV, statistics, "
      "comparisons, a health check of the hosts and charts"};
  app.require_subcommand(1);
  const std::string version = std::string(program) + " " KELVARY_VERSION "\n";
  app.set_version_flag("--version", version);
  Reports reports;
  add_reports(app, reports);
  auto* chart_command = app.add_subcommand("chart", "an SVG chart of one file");
  std::string chart_in, chart_out;
  chart_command->add_option("FILE", chart_in, "a result file")->required();
  chart_command
      ->add_option("-o,--output", chart_out, "the SVG file to write, - for standard output")
      ->required();
  app.footer(
      "Exit status: 0 written; 1 the output could not be written; 2 an input that is not a "
      "faithful result file, or a command line that cannot work; 3 (hosts) a host is flagged; 4 "
      "(compare --fail-on-regression) B is significantly below A.");

  // A first word that is no subcommand is named as such.
  const std::set<std::string> subcommands = {"json", "csv", "summary", "compare", "hosts", "chart"};
  if (argc > 1 && argv[1][0] != '-' && !subcommands.count(argv[1]))
    return refuse(std::string("unknown subcommand \"") + argv[1] + "\"; see benchreport --help");

  std::vector<char*> args(argv, argv + argc);
  if (argc > 1 && std::string(argv[1]) == "compare")
    if (const std::string message = split_compare(args, reports); !message.empty())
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
  int status = written;
  try {
    status = report(reports, text);
    if (chart_command->parsed()) {
      write_chart(chart_in, chart_out);
      return written;
    }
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
    return output_error;
  }
  return status;
}
