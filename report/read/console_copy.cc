#include "console_copy.h"

#include <cstring>
#include <string_view>

#include "errors.h"
#include "membench_texts.h"
#include "procbench_texts.h"
#include "report_texts.h"
#include "result_file_name.h"
#include "run_record_keys.h"

namespace benchreport {

namespace {

using report_texts::ProgramTexts;

const ProgramTexts* const both_programs[] = {&procbench_texts::program, &membench_texts::program};

constexpr std::string_view record_notice = ": run record written to ";

// "  12.3": printf's %6.1f of a count of seconds, at least six characters wide.
bool is_seconds(std::string_view s) {
  const std::size_t digits = s.find_first_not_of(' ');
  if (s.size() < 6 || digits == std::string_view::npos) return false;
  const std::string_view number = s.substr(digits);
  const std::size_t point = number.size() - 2;
  return number.size() >= 3 && number[point] == '.' &&
         number.find_first_not_of("0123456789.") == std::string_view::npos &&
         number.find('.') == point && (point == 1 || number[0] != '0') &&
         (digits == 0 || s.size() == 6);
}

// "procbench: [  12.3 s] Float Streaming.: rank 0's single phase" (frame/progress.cc).
bool is_progress_line(std::string_view line) {
  for (const ProgramTexts* p : both_programs) {
    const std::string opening = std::string(p->name) + ": [";
    if (!line.starts_with(opening)) continue;
    const std::size_t close = line.find(" s] ", opening.size());
    if (close == std::string_view::npos ||
        !is_seconds(line.substr(opening.size(), close - opening.size())))
      return false;
    const std::string_view rest = line.substr(close + 4);
    for (const report_texts::WorkloadTexts* w : p->workloads) {
      const std::string_view title = w->title;
      const std::string named = std::string(title) + (title.ends_with(':') ? " " : ": ");
      if (rest.starts_with(named) && rest.size() > named.size()) return true;
    }
    return false;
  }
  return false;
}

// The lines of the notice of a run record from lines[i]: one or two; 0 when it is none.
std::size_t record_notice_lines(const std::vector<TextLine>& lines, std::size_t i) {
  for (const ProgramTexts* p : both_programs) {
    if (!lines[i].text.starts_with(std::string(p->name) + std::string(record_notice))) continue;
    if (lines[i].text.ends_with(record_format::file_extension)) return 1;
    const bool continued = i + 1 < lines.size() &&
                           lines[i + 1].text.starts_with(report_texts::file_name_host_mark) &&
                           lines[i + 1].text.ends_with(record_format::file_extension);
    return continued ? 2 : 0;
  }
  return 0;
}

// Line `at`, or the message that the copy ends before `what`.
const TextLine& line_at(const ResultFile& file, const std::vector<TextLine>& lines, std::size_t at,
                        const std::string& what) {
  if (at < lines.size()) return lines[at];
  fail(file.path, lines.empty() ? 1 : lines.back().number + 1,
       "the file ends here, but " + in_quotes(what) + " should follow");
}

void expect_line(const ResultFile& file, const std::vector<TextLine>& lines, std::size_t at,
                 const std::string& expected) {
  const TextLine& line = line_at(file, lines, at, expected);
  if (line.text != expected)
    fail(file.path, line.number,
         "expected " + in_quotes(expected) + ", found " + excerpt(line.text));
}

}  // namespace

std::vector<TextLine> without_standard_error(const std::vector<TextLine>& lines) {
  std::vector<TextLine> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_progress_line(lines[i].text)) continue;
    if (const std::size_t n = record_notice_lines(lines, i)) {
      i += n - 1;
      continue;
    }
    kept.push_back(lines[i]);
  }
  return kept;
}

std::size_t read_console_end(ResultFile& file, const std::vector<TextLine>& lines, std::size_t at,
                             const ProgramTexts& program) {
  const std::string saved = report_texts::saved_label;
  // A run whose file could not be saved said so on standard error instead.
  if (at < lines.size() && lines[at].text.starts_with(saved)) {
    const std::string rest = std::string(report_texts::file_name_host_mark) + "<host>" +
                             report_texts::file_name_extension;
    const auto ends_name = [](const std::string& text) {
      return text.starts_with(report_texts::file_name_host_mark) &&
             text.ends_with(report_texts::file_name_extension);
    };
    // The file's name breaks its line once; a directory's name may hold line breaks of its own
    // (a results directory "with space\nnewline"), within the longest path a program prints.
    std::string path = lines[at].text.substr(saved.size());
    std::size_t last = at + 1;
    for (; last < lines.size() && !ends_name(lines[last].text) &&
           path.size() + lines[last].text.size() < longest_console_line();
         ++last)
      path += "\n" + lines[last].text;
    if (last >= lines.size() || !ends_name(lines[last].text)) {
      const TextLine& second = line_at(file, lines, at + 1, rest);
      fail(file.path, second.number,
           "expected the saved file's name to end as " + in_quotes(rest) + ", found " +
               excerpt(second.text));
    }
    // The zone, start and host that the saved file's name gives.
    ResultFile named;
    named.path = path + "\n" + lines[last].text;
    read_file_name(named, program);
    file.zone = named.zone;
    file.start_time = named.start_time;
    file.host = named.host;
    file.saved_to = named.path;
    at = last + 1;
  }
  expect_line(file, lines, at++, "");
  expect_line(file, lines, at++, "");
  expect_line(file, lines, at++, report_texts::exit_prompt);
  return at;
}

std::size_t longest_console_line() {
  return std::strlen(report_texts::saved_label) + 4095 + 2 + 255;
}

std::size_t console_extra_bytes(const ProgramTexts& program) {
  const std::size_t line = longest_console_line() + 1;
  return 2 * line + 2 * line + 3 + 2 * program.workloads.size() * line;
}

}  // namespace benchreport
