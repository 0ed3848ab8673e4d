// Reads a result file against the exact layout its program writes for its number of ranks: every
// line, blank ones included, is known in advance from the program's table of texts, so anything
// else is an error at that line. Then the figures against each other, then the file's name.
#include "result_parser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "bounded_read.h"
#include "figure_checks.h"
#include "membench_texts.h"
#include "procbench_texts.h"
#include "record_checks.h"
#include "result_file_name.h"
#include "result_layout.h"
#include "result_messages.h"
#include "run_paths.h"
#include "run_record.h"

namespace benchreport {

namespace {

using report_texts::ProgramTexts;

const ProgramTexts* const known_programs[] = {&procbench_texts::program, &membench_texts::program};

ResultFileLimits work_out_limits() {
  ResultFileLimits limits{};
  for (const ProgramTexts* program : known_programs) {
    ResultFile file;
    file.ranks = report_texts::max_ranks;
    std::size_t size = 0;
    for (const LineTemplate& line : expected_lines(file, *program)) {
      limits.longest_line = std::max(limits.longest_line, longest(line));
      size += longest(line) + 1;
    }
    limits.largest_file = std::max(limits.largest_file, size);
  }
  return limits;
}

std::vector<std::string> split_lines(const std::string& path, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size())
    fail(path, static_cast<int>(lines.size()) + 1,
         "the last line has no end: the file is cut short");
  return lines;
}

// The program whose title the first line is.
const ProgramTexts& program_of(const std::string& path, const std::string& first_line) {
  const ProgramTexts* program = nullptr;
  for (const ProgramTexts* p : known_programs)
    if (first_line == p->title[report_texts::file]) program = p;
  if (!program)
    fail(path, 1,
         std::string("not a result file of ") + known_programs[0]->name + " or " +
             known_programs[1]->name + ": unknown title " + excerpt(first_line));
  return *program;
}

// A run's result file and its record, when one was given or sits beside the file.
ResultFile read_run(const RunPaths& run) {
  struct stat about {};
  if (run.named_by_record && ::stat(run.file.c_str(), &about) != 0) {
    const int error = errno;
    throw ParseError(shown_path(run.record) + ": the run record of " +
                     in_quotes(shown_path(run.file)) +
                     ", which cannot be read: " + std::strerror(error));
  }
  const std::string text = read_within_limits(run.file, result_file_limits());
  std::optional<RecordInput> record;
  if (!run.record.empty() &&
      (run.record_given || ::stat(run.record.c_str(), &about) == 0 || errno != ENOENT))
    record = RecordInput{run.record, read_within_limits(run.record, run_record_limits())};
  return parse_result_file(run.file, text, record);
}

}  // namespace

ResultFile parse_result_file(const std::string& path, const std::string& text,
                             const std::optional<RecordInput>& record) {
  const std::vector<std::string> lines = split_lines(path, text);
  if (lines.empty()) fail(path, 1, "the file is empty");
  ResultFile file;
  file.path = path;
  const ProgramTexts& program = program_of(path, lines[0]);
  file.program = program.name;

  // The number of ranks decides the layout of the rest.
  if (lines.size() >= 3) file.ranks = read_ranks(path, lines[2]);
  const std::vector<LineTemplate> expected = expected_lines(file, program);

  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (i >= lines.size())
      fail(path, number,
           "the file ends here, but " + in_quotes(shown(expected[i])) + " should follow");
    match_line(file, number, lines[i], expected[i]);
  }
  if (lines.size() > expected.size())
    fail(path, static_cast<int>(expected.size()) + 1,
         "a line after the end of the report: " + excerpt(lines[expected.size()]));
  check_figures(file, program);
  read_file_name(file, program);
  if (record) join_record(file, parse_run_record(record->path, record->text), program);
  return file;
}

const ResultFileLimits& result_file_limits() {
  static const ResultFileLimits limits = work_out_limits();
  return limits;
}

const ResultFileLimits& run_record_limits() {
  static const ResultFileLimits limits{std::numeric_limits<std::size_t>::max(), largest_record(),
                                       "run record"};
  return limits;
}

ResultFile read_result_file(const std::string& path) { return read_result_files({path}).front(); }

std::vector<ResultFile> read_result_files(const std::vector<std::string>& paths) {
  return read_result_file_sides({paths}).front();
}

std::vector<std::vector<ResultFile>> read_result_file_sides(
    const std::vector<std::vector<std::string>>& sides) {
  std::vector<std::vector<ResultFile>> files(sides.size());
  const std::vector<std::vector<RunPaths>> runs = runs_named(sides);
  for (std::size_t side = 0; side < runs.size(); ++side)
    for (const RunPaths& run : runs[side]) files[side].push_back(read_run(run));
  return files;
}

}  // namespace benchreport
