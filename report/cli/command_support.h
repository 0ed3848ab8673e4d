// What the commands share: the options that several take, each defined by one function here;
// reading runs with what reading says on standard error; and standard output.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "json_renderer.h"
#include "result_file.h"
#include "text_renderer.h"

namespace benchreport {

// The name every message starts with.
inline constexpr const char* program_name = "benchreport";

// What a FILE argument may be.
extern const char* const files_text;

// A number's range, checked and said in words (CLI11's own checks name their limits in full
// digits, up to the largest double).
CLI::Validator number_in(bool (*fits)(double), const char* range);

// A number of runs: --runs, --min-runs and --last.
CLI::Validator run_count();

// --keep-going and --copies, as every command that reads several runs takes them.
struct ReadOptions {
  bool keep_going = false;
  bool list_copies = false;  // --copies: a line per run read from more than one copy
};
void add_keep_going(CLI::App& command, bool& keep_going);
void add_copies(CLI::App& command, bool& list_copies);
// Both, in that order.
void add_read_options(CLI::App& command, ReadOptions& read);

// --json: one JSON document in place of text.
void add_json(CLI::App& command, bool& as_json);

// --threshold, as hosts and metrics judge a host.
void add_threshold(CLI::App& command, double& threshold_percent);

// What record's and history's --db names.
extern const char* const history_db_text;

// --db FILE, `what` its description; '' names no file and is refused, rather than taken for the
// default.
void add_db(CLI::App& command, std::string& db, const char* what = history_db_text);

// A, and each side after a "--" among the others (B, or B -- C ...). Throws InputError when a
// "--" has no files after it.
std::vector<std::vector<std::string>> sides_given(const char* command,
                                                  const std::vector<std::string>& a,
                                                  const std::vector<std::string>& others);

// The runs of each side; with --keep-going, each run left out is named on standard error, and so
// are the runs read from more than one copy.
std::vector<std::vector<ResultFile>> read_sides(const std::vector<std::vector<std::string>>& sides,
                                                const ReadOptions& read, bool& any_left_out);

// A run's files, its result file and its record, that -o must never write over.
void add_run_paths(const ResultFile& file, std::vector<std::string>& paths);

// Writes all of text to standard output; throws when it cannot.
void print(const std::string& text);

// The text to standard output, or to the file -o names, which must not be one of the runs'.
void print_or_write(const std::string& text, const std::string& output,
                    const std::vector<ResultFile>& files);

// A model as --json asks: one JSON document, or text.
template <class Model>
std::string rendered(const Model& model, bool as_json) {
  return as_json ? to_json(model) : to_text(model);
}

}  // namespace benchreport
