// Reads a result file against the exact layout its program writes for its number of ranks: every
// line, blank ones included, is known in advance from the program's table of texts, so anything
// else is an error at that line. Then the figures against each other, then the file's name.
#include "result_parser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "bounded_read.h"
#include "console_copy.h"
#include "errors.h"
#include "figure_checks.h"
#include "membench_texts.h"
#include "procbench_texts.h"
#include "record_checks.h"
#include "record_reader.h"
#include "result_file_name.h"
#include "result_layout.h"
#include "run_copies.h"
#include "run_paths.h"
#include "sha256.h"

namespace benchreport {

namespace {

using report_texts::ProgramTexts;

const ProgramTexts* const known_programs[] = {&procbench_texts::program, &membench_texts::program};

ResultFileLimits work_out_limits() {
  ResultFileLimits limits{};
  for (const ProgramTexts* program : known_programs) {
    ResultFile file;
    file.ranks = report_texts::max_ranks;
    file.version = std::string(longest_version, '9');
    file.copy = Copy::console;
    std::size_t size = console_extra_bytes(*program);
    for (const LineTemplate& line : expected_lines(file, *program)) {
      limits.longest_line = std::max(limits.longest_line, longest(line));
      size += longest(line) + 1;
    }
    limits.longest_line = std::max(limits.longest_line, longest_console_line());
    limits.largest_file = std::max(limits.largest_file, size);
  }
  return limits;
}

std::vector<TextLine> split_lines(const std::string& path, const std::string& text) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back({static_cast<int>(lines.size()) + 1, text.substr(start, end - start)});
  if (start < text.size())
    fail(path, static_cast<int>(lines.size()) + 1,
         "the last line has no end: the file is cut short");
  return lines;
}

// The program whose title the line is, in file.copy; sets file.program and file.version.
const ProgramTexts& program_of(ResultFile& file, const TextLine& title) {
  for (const ProgramTexts* p : known_programs)
    if (const auto version = version_in_title(*p, file.copy, title.text)) {
      file.program = p->name;
      file.version = *version;
      return *p;
    }
  const char* what = file.copy == Copy::console ? "a console copy" : "a result file";
  fail(file.path, title.number,
       std::string("not ") + what + " of " + known_programs[0]->name + " or " +
           known_programs[1]->name + ": unknown title " + excerpt(title.text));
}

// The lines `expected` foretells, from the first.
void match_lines(ResultFile& file, const std::vector<TextLine>& lines,
                 const std::vector<LineTemplate>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i >= lines.size())
      fail(file.path, lines.empty() ? 1 : lines.back().number + 1,
           "the file ends here, but " + in_quotes(shown(expected[i])) + " should follow");
    match_line(file, lines[i].number, lines[i].text, expected[i]);
  }
}

// A run's result file and its record, when one was given or sits beside the file.
ResultFile read_run(const RunPaths& run, bool with_digest) {
  struct stat about {};
  if (run.named_by_record && ::stat(run.file.c_str(), &about) != 0) {
    const int error = errno;
    throw ParseError(shown_path(run.record) + ": the run record of " +
                     in_quotes(shown_path(run.file)) +
                     ", which cannot be read: " + std::strerror(error));
  }
  const std::string text = read_within_limits(run.file, result_file_limits());
  std::optional<RecordInput> record;
  if (!run.record.empty() && !run.record_given && ::stat(run.record.c_str(), &about) != 0 &&
      errno == ENOENT) {
    // A link beside the file that leads nowhere is a record gone astray, not no record.
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(run.record.c_str(), target.data(), target.size());
    if (length >= 0)
      throw ParseError(shown_path(run.record) + ": the run record of " +
                       in_quotes(shown_path(run.file)) + ", a symbolic link to " +
                       in_quotes(shown_path(target.substr(0, static_cast<std::size_t>(length)))) +
                       ", which does not exist");
  } else if (!run.record.empty()) {
    record = RecordInput{run.record, read_within_limits(run.record, run_record_limits())};
  }
  ResultFile file = parse_result_file(run.file, text, record);
  // The history knows a file by the bytes it was read from; hashed here, they need not be read
  // again. Only record asks: hashing costs a quarter of the reading.
  if (with_digest) file.sha256 = sha256_hex(text);
  return file;
}

}  // namespace

ResultFile parse_result_file(const std::string& path, const std::string& text,
                             const std::optional<RecordInput>& record) {
  std::vector<TextLine> lines = split_lines(path, text);
  if (lines.empty()) fail(path, 1, "the file is empty");
  ResultFile file;
  file.path = path;
  // The console opens with an empty line, the result file with its title.
  if (lines[0].text.empty()) {
    file.copy = Copy::console;
    lines = without_standard_error(lines);
  }
  const std::size_t title_at = file.copy == Copy::console ? 1 : 0;
  if (lines.size() <= title_at)
    fail(path, lines.back().number + 1,
         "the file ends here, but the program's title should follow");
  const ProgramTexts& program = program_of(file, lines[title_at]);

  // The number of ranks decides the layout of the rest.
  const std::size_t ranks_at = ranks_line_index(program, file.copy);
  if (lines.size() > ranks_at)
    file.ranks = read_ranks(path, lines[ranks_at].number, lines[ranks_at].text);
  const std::vector<LineTemplate> expected = expected_lines(file, program);
  match_lines(file, lines, expected);
  std::size_t end = expected.size();
  if (file.copy == Copy::console) end = read_console_end(file, lines, end, program);
  if (lines.size() > end) {
    // A terminal log or a Slurm output file of several runs, or files joined by cat: the next
    // line opens another run.
    std::string next = lines[end].text + "\n";
    if (end + 1 < lines.size()) next += lines[end + 1].text + "\n";
    if (opens_a_run(next))
      fail(path, lines[end].number,
           std::string("a second run's report follows the first's: give each run's ") +
               (next.starts_with('\n') ? "console copy" : "result file") + " as a file of its own");
    fail(path, lines[end].number,
         "a line after the end of the report: " + excerpt(lines[end].text));
  }
  check_figures(file, program);
  if (file.copy == Copy::result_file) read_file_name(file, program);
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

bool opens_a_run(const std::string& first_bytes) {
  const std::size_t end = first_bytes.find('\n');
  const bool console = end == 0;
  const std::size_t from = console ? 1 : 0;
  const std::size_t to = first_bytes.find('\n', from);
  if (to == std::string::npos) return false;
  const std::string title = first_bytes.substr(from, to - from);
  return std::any_of(
      std::begin(known_programs), std::end(known_programs), [&](const ProgramTexts* p) {
        return version_in_title(*p, console ? Copy::console : Copy::result_file, title).has_value();
      });
}

Reading read_runs(const std::vector<std::vector<std::string>>& sides, bool keep_going,
                  bool with_digests) {
  Reading reading;
  reading.sides.resize(sides.size());
  // The first message ends the reading, or with keep_going is kept and the reading goes on.
  const auto left_out = [&](const ParseError& e) {
    if (!keep_going) throw e;
    reading.left_out.push_back(e.what());
  };
  std::vector<std::vector<std::string>> paths(sides.size());
  for (std::size_t side = 0; side < sides.size(); ++side)
    for (const std::string& path : sides[side]) try {
        if (!is_directory(path)) {
          paths[side].push_back(path);
          continue;
        }
        const std::vector<std::string> inside = runs_in_directory(path, &opens_a_run);
        paths[side].insert(paths[side].end(), inside.begin(), inside.end());
      } catch (const ParseError& e) {
        left_out(e);
      }
  const std::vector<std::vector<RunPaths>> runs = runs_named(paths);
  for (std::size_t side = 0; side < runs.size(); ++side)
    for (const RunPaths& run : runs[side]) try {
        reading.sides[side].push_back(read_run(run, with_digests));
      } catch (const ParseError& e) {
        left_out(e);
      }
  reading.merged = count_each_run_once(reading.sides, left_out);
  return reading;
}

std::vector<ResultFile> read_result_files(const std::vector<std::string>& paths) {
  return std::move(read_runs({paths}, false).sides.front());
}

}  // namespace benchreport
