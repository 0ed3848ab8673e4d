// The grammar of a result file: every line it holds, blank ones included, known in advance from
// its program's table of texts and its number of ranks; and one line matched against it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"

namespace report_texts {
struct ProgramTexts;
}

namespace benchreport {

// What a capture fills: a phase's figure (rank 0's single phase, or a worker's), a figure of a
// workload's summary, or a worker's host name.
enum class Field {
  seconds,
  rate,
  mib_per_second,
  overall,
  overall_mib_per_second,
  improvement,
  mean,
  mean_mib_per_second,
  host,
};

// Where a capture goes in the file being read: by index, resolved when the capture is stored,
// so that the layout never holds a reference into a container that may still grow.
struct CaptureTarget {
  std::size_t workload = 0;
  std::optional<std::size_t> worker;  // an index into the workload's workers; none for rank 0
  Field field = Field::seconds;
};

// One piece of an expected line: literal text, or a number or host name to capture.
struct Piece {
  enum class Kind { literal, number, host } kind = Kind::literal;
  std::string text;  // the literal, or the placeholder shown in messages
  int exponent = 0;  // a number's printed value times 10^exponent
  CaptureTarget target{};
  bool first_host = false;  // a worker's first line names its host, the second repeats it
};

using LineTemplate = std::vector<Piece>;

// The longest version a title may give.
inline constexpr std::size_t longest_version = 40;

// The number of ranks that `line`, line `number` of the file, gives: "Thread(s): <ranks>", 1 to
// max_ranks.
int read_ranks(const std::string& path, int number, const std::string& line);

// The version that `line` gives as the banner's title of `program` in `copy`: the title with any
// version in place of this build's (letters, digits and ".+~_-", at most 40); none for any other
// line.
std::optional<std::string> version_in_title(const report_texts::ProgramTexts& program, Copy copy,
                                            const std::string& line);

// The line of the banner that gives the number of ranks: 3 in a result file, later on the console.
std::size_t ranks_line_index(const report_texts::ProgramTexts& program, Copy copy);

// The lines of file.copy of a file of `program` with file.ranks ranks and file.version, to the
// report's last empty line (the console's closing lines are apart); the banner alone when
// file.ranks is 0. Adds to file.workloads each workload, phase, worker and figure that the
// captures fill.
std::vector<LineTemplate> expected_lines(ResultFile& file,
                                         const report_texts::ProgramTexts& program);

// The line as messages show it: its literals, and "<placeholder>" for each capture.
std::string shown(const LineTemplate& expected);

// The most characters the line can take, with the longest number or host name at each capture.
std::size_t longest(const LineTemplate& expected);

// Line `number` of file.path against what it must hold; stores its captures in `file`, which
// expected_lines made. Throws ParseError at that line when it does not fit.
void match_line(ResultFile& file, int number, const std::string& line,
                const LineTemplate& expected);

}  // namespace benchreport
