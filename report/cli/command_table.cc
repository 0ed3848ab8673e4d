#include "command_table.h"

#include <algorithm>

#include "chart_command.h"
#include "compare_command.h"
#include "files_command.h"
#include "history_command.h"
#include "hosts_command.h"
#include "html_command.h"
#include "metrics_command.h"
#include "record_command.h"
#include "reference_command.h"
#include "summary_command.h"

namespace benchreport {

namespace {

const Command commands[] = {
    {"json",
     "all figures of the files as one JSON document",
     {},
     defining<FilesOptions, define_files, run_files_as<files_as_json>>},
    {"csv",
     "all figures as one table, a row per file, workload, phase and rank",
     {},
     defining<FilesOptions, define_files, run_files_as<files_as_csv>>},
    {"summary",
     "repeated runs per program, rank count and build: minimum, median and maximum, spread per "
     "rank, stragglers",
     {},
     defining<SummaryOptions, define_summary, run_summary>},
    {"compare",
     "B against A with a Mann-Whitney U test per workload: benchreport compare A... -- B... "
     "[-- C...]",
     {true, "compare: give the two groups as A... -- B..."},
     defining<CompareOptions, define_compare, run_compare>},
    {"hosts",
     "each host's ranks against their runs' median worker; exit status 3 when a host is flagged",
     {},
     defining<HostsOptions, define_hosts, run_hosts>},
    {"reference",
     "a reference file for hosts --reference from good runs: per program, rank count, build and "
     "workload the median rate and a lower bound from the runs' spread",
     {},
     defining<ReferenceOptions, define_reference, run_reference>},
    {"metrics",
     "the latest run per program, version, rank count and build in the Prometheus text format",
     {},
     defining<MetricsCommandOptions, define_metrics, run_metrics>},
    {"html",
     "one self-contained HTML page of the runs: summary, the hosts' heat map, each run's chart; "
     "with A... -- B... also B against A",
     {true, nullptr},
     defining<HtmlOptions, define_html, run_html>},
    {"record",
     "store faithful result files in the history; a file stored already is left out",
     {},
     defining<RecordOptions, define_record, run_record>},
    {"history",
     "the runs of the history in time order per program, rank count, build and workload, and "
     "where a figure changed",
     {},
     defining<HistoryOptions, define_history, run_history>},
    {"chart", "an SVG chart of one run", {}, defining<ChartOptions, define_chart, run_chart>},
};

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

}  // namespace

std::span<const Command> command_table() { return commands; }

std::vector<DefinedCommand> define_commands(CLI::App& app, const std::string& version) {
  app.description(
      "benchreport: the result files of procbench and membench as JSON, CSV, statistics, "
      "comparisons, a health check of the hosts and charts");
  app.require_subcommand(1);
  app.set_version_flag("--version", version);
  std::vector<DefinedCommand> defined;
  for (const Command& entry : commands) {
    CLI::App* command = app.add_subcommand(entry.name, entry.description);
    defined.push_back({&entry, command, entry.define(*command)});
  }
  // After the commands: a subcommand takes its parent's footer as it is when it is added.
  std::string footer = "Exit status:";
  for (const ExitStatus& s : exit_statuses())
    footer += " " + std::to_string(s.status) + " " + s.when + ";";
  app.footer(footer + " " + exit_status_order + ".");
  return defined;
}

const DefinedCommand* command_named(const std::vector<DefinedCommand>& commands,
                                    const std::string& name) {
  const auto named = std::find_if(commands.begin(), commands.end(),
                                  [&](const DefinedCommand& c) { return c.entry->name == name; });
  return named == commands.end() ? nullptr : &*named;
}

std::string take_others(std::vector<char*>& args, const DefinedCommand& command,
                        std::vector<std::string>& others) {
  const char* const missing = command.entry->others.missing;
  const auto divider =
      std::find_if(args.begin() + 2, args.end(), [](char* a) { return std::string(a) == "--"; });
  if (divider == args.end()) {
    const auto help = std::find_if(args.begin() + 2, args.end(), [](char* a) {
      return std::string(a) == "--help" || std::string(a) == "-h";
    });
    return help != args.end() || !missing ? "" : missing;
  }
  std::vector<char*> options;
  for (auto a = divider + 1; a != args.end(); ++a) {
    bool takes_value = false;
    if (!is_option_of(*command.app, *a, takes_value)) {
      others.emplace_back(*a);
      continue;
    }
    options.push_back(*a);
    if (takes_value && a + 1 != args.end()) options.push_back(*++a);
  }
  args.erase(divider, args.end());
  args.insert(args.end(), options.begin(), options.end());
  return others.empty() ? std::string(command.entry->name) + ": no files after \"--\"" : "";
}

}  // namespace benchreport
