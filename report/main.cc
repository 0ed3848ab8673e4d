// benchreport: reads the result files of procbench and membench and prints them as JSON, CSV,
// statistics over runs, a comparison of two groups of runs, a health check of the hosts, or an
// SVG chart.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <set>

#include "chart_model.h"
#include "kelvary_version.h"
#include "output_file.h"
#include "outputs.h"
#include "result_parser.h"
#include "svg_renderer.h"

using namespace benchreport;

namespace {

constexpr int written = 0;
constexpr int output_error = 1;  // the output could not be written
constexpr int input_error = 2;   // an input or the command line that cannot work
constexpr int hosts_flagged = 3;

const char* const program = "benchreport";

std::vector<ResultFile> read_all(const std::vector<std::string>& paths) {
  std::vector<ResultFile> files;
  for (const std::string& p : paths) files.push_back(read_result_file(p));
  return files;
}

int refuse(const std::string& message) {
  std::cerr << program << ": " << message << "\n";
  return input_error;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "benchreport: the result files of procbench and membench as JSON, CSV, statistics, "
      "comparisons, a health check of the hosts and charts"};
  app.require_subcommand(1);
  const std::string version = std::string(program) + " " KELVARY_VERSION "\n";
  app.set_version_flag("--version", version);
  std::vector<std::string> files, others;
  bool as_json = false;

  auto* json_command = app.add_subcommand("json", "all figures of the files as one JSON document");
  json_command->add_option("FILE", files, "result files")->required();
  auto* csv = app.add_subcommand(
      "csv", "all figures as one table, a row per file, workload, phase and rank");
  csv->add_option("FILE", files, "result files")->required();
  auto* summary_command = app.add_subcommand(
      "summary",
      "repeated runs per program and rank count: minimum, median and maximum, spread per rank, "
      "stragglers");
  summary_command->add_option("FILE", files, "result files")->required();
  summary_command->add_flag("--json", as_json, "one JSON document");
  auto* compare_command = app.add_subcommand(
      "compare",
      "B against A with a Mann-Whitney U test per workload: benchreport compare A... -- B...");
  compare_command->add_option("A", files, "result files of A")->required();
  compare_command->add_flag("--json", as_json, "one JSON document");
  auto* hosts_command = app.add_subcommand(
      "hosts",
      "each host's ranks against their runs' median worker; exit status 3 when a host is flagged");
  hosts_command->add_option("FILE", files, "result files")->required();
  hosts_command->add_flag("--json", as_json, "one JSON document");
  auto* chart_command = app.add_subcommand("chart", "an SVG chart of one file");
  std::string chart_in, chart_out;
  chart_command->add_option("FILE", chart_in, "a result file")->required();
  chart_command
      ->add_option("-o,--output", chart_out, "the SVG file to write, - for standard output")
      ->required();
  app.footer(
      "Exit status: 0 written; 1 the output could not be written; 2 an input that is not a "
      "faithful result file, or a command line that cannot work; 3 (hosts) a host is flagged.");

  // A first word that is no subcommand is named as such.
  const std::set<std::string> subcommands = {"json", "csv", "summary", "compare", "hosts", "chart"};
  if (argc > 1 && argv[1][0] != '-' && !subcommands.count(argv[1]))
    return refuse(std::string("unknown subcommand \"") + argv[1] + "\"; see benchreport --help");

  // "--" divides A from B; CLI11 would take both as one list.
  std::vector<char*> args(argv, argv + argc);
  if (argc > 1 && std::string(argv[1]) == "compare") {
    const auto divider =
        std::find_if(args.begin() + 2, args.end(), [](char* a) { return std::string(a) == "--"; });
    if (divider == args.end()) return refuse("compare: give the two groups as A... -- B...");
    others.assign(divider + 1, args.end());
    args.erase(divider, args.end());
    const auto json_flag = std::find(others.begin(), others.end(), "--json");
    if (json_flag != others.end()) {
      as_json = true;
      others.erase(json_flag);
    }
    if (others.empty()) return refuse("compare: no files after \"--\"");
  }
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
    if (json_command->parsed()) text = to_json(read_all(files));
    if (csv->parsed()) text = to_csv(read_all(files));
    if (summary_command->parsed()) text = summary(read_all(files), as_json);
    if (compare_command->parsed()) text = compare(read_all(files), read_all(others), as_json);
    if (hosts_command->parsed()) {
      const HostsReport report = hosts(read_all(files), as_json);
      text = report.text;
      if (report.flagged) status = hosts_flagged;
    }
    if (chart_command->parsed()) {
      write_output(chart_out, render_svg(chart_model(read_result_file(chart_in))), {chart_in});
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
