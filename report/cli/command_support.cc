#include "command_support.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <utility>

#include "output_file.h"
#include "result_parser.h"
#include "run_copies.h"

namespace benchreport {

const char* const files_text =
    "result files, console copies, directories of them, or - for standard input";

const char* const history_db_text =
    "FILE: the history database; default $BENCHREPORT_DB, else "
    "$XDG_DATA_HOME/kelvary/history.sqlite, else ~/.local/share/kelvary/history.sqlite";

CLI::Validator number_in(bool (*fits)(double), const char* range) {
  return CLI::Validator(
      [fits, range](const std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return end != text.c_str() && !*end && fits(v) ? "" : range;
      },
      "");
}

CLI::Validator run_count() {
  return number_in([](double v) { return v >= 1; }, "a number of runs, at least 1");
}

void add_keep_going(CLI::App& command, bool& keep_going) {
  command.add_flag("--keep-going", keep_going,
                   "leave out each file that is not a faithful result file or console copy, "
                   "naming it on standard error, and report the others; exit status 2 then");
}

void add_copies(CLI::App& command, bool& list_copies) {
  command.add_flag("--copies", list_copies,
                   "name on standard error each run read from more than one copy (its result "
                   "file, record, console copy or a copy of a file) and the copy its figures "
                   "come from, instead of one line for all");
}

void add_read_options(CLI::App& command, ReadOptions& read) {
  add_keep_going(command, read.keep_going);
  add_copies(command, read.list_copies);
}

void add_json(CLI::App& command, bool& as_json) {
  command.add_flag("--json", as_json, "one JSON document");
}

void add_threshold(CLI::App& command, double& threshold_percent) {
  command
      .add_option("--threshold", threshold_percent,
                  "P: flag a host below P % of its runs' median worker (above 0, at most 100)")
      ->capture_default_str()
      ->check(
          number_in([](double v) { return v > 0 && v <= 100; }, "a per cent above 0, at most 100"));
}

void add_db(CLI::App& command, std::string& db, const char* what) {
  const CLI::Validator named_file(
      [](const std::string& text) {
        return text.empty() ? std::string("an empty path names no database") : std::string();
      },
      "");
  command.add_option("--db", db, what)->check(named_file);
}

std::vector<std::vector<std::string>> sides_given(const char* command,
                                                  const std::vector<std::string>& a,
                                                  const std::vector<std::string>& others) {
  std::vector<std::vector<std::string>> sides{a, {}};
  for (const std::string& word : others)
    if (word == "--")
      sides.emplace_back();
    else
      sides.back().push_back(word);
  for (std::size_t i = 1; i < sides.size(); ++i)
    if (sides[i].empty() && (i > 1 || !others.empty()))
      throw InputError(std::string(command) + ": no files after \"--\" number " +
                       std::to_string(i));
  return sides;
}

std::vector<std::vector<ResultFile>> read_sides(const std::vector<std::vector<std::string>>& sides,
                                                const ReadOptions& read, bool& any_left_out) {
  Reading reading = read_runs(sides, read.keep_going);
  for (const std::string& message : reading.left_out)
    std::cerr << program_name << ": left out: " << message << "\n";
  for (const std::string& line : merged_copies_lines(reading.merged, read.list_copies))
    std::cerr << program_name << ": " << line << "\n";
  any_left_out = !reading.left_out.empty();
  return std::move(reading.sides);
}

void add_run_paths(const ResultFile& file, std::vector<std::string>& paths) {
  paths.push_back(file.path);
  if (file.record) paths.push_back(file.record->path);
}

void print(const std::string& text) {
  write_all(STDOUT_FILENO, text, "writing standard output failed: ");
}

void print_or_write(const std::string& text, const std::string& output,
                    const std::vector<ResultFile>& files) {
  if (output.empty()) return print(text);
  std::vector<std::string> inputs;
  for (const ResultFile& f : files) add_run_paths(f, inputs);
  write_output(output, text, inputs);
}

}  // namespace benchreport
