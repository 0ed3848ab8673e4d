// Reads a result file against the exact layout its program writes for its number of ranks: every
// line, blank ones included, is known in advance from the program's table of texts, so anything
// else is an error at that line. Then the figures against each other, then the file's name.
#include "result_parser.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "bounded_read.h"
#include "figure_checks.h"
#include "membench_texts.h"
#include "procbench_texts.h"
#include "result_file_name.h"
#include "result_layout.h"
#include "result_messages.h"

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

}  // namespace

ResultFile parse_result_file(const std::string& path, const std::string& text) {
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
  return file;
}

const ResultFileLimits& result_file_limits() {
  static const ResultFileLimits limits = work_out_limits();
  return limits;
}

ResultFile read_result_file(const std::string& path) {
  return parse_result_file(path, read_within_limits(path, result_file_limits()));
}

std::vector<ResultFile> read_result_files(const std::vector<std::string>& paths) {
  std::vector<std::pair<struct stat, const std::string*>> seen;
  for (const std::string& path : paths) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0) continue;  // the read says why
    for (const auto& [other, other_path] : seen)
      if (other.st_dev == about.st_dev && other.st_ino == about.st_ino)
        throw ParseError(shown_path(path) + ": the same file as " +
                         in_quotes(shown_path(*other_path)) + ", given twice: a run counts once");
    seen.push_back({about, &path});
  }
  std::vector<ResultFile> files;
  for (const std::string& path : paths) files.push_back(read_result_file(path));
  return files;
}

}  // namespace benchreport
