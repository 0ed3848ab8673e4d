// The console's copy of a run's report: what rank 0 printed on standard output, as a terminal log
// or a Slurm output file keeps it. It holds the result file's report with the console's labels,
// a longer banner and closing lines; a Slurm output file holds standard error too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "result_file.h"

namespace report_texts {
struct ProgramTexts;
}

namespace benchreport {

// A line of the text being read, and its number in the text (from 1).
struct TextLine {
  int number = 0;
  std::string text;
};

// The lines without those that either program writes to standard error during a run, wherever
// they fall: its progress lines "<program>: [  12.3 s] <title>: <what>", and its notice
// "<program>: run record written to <path>", whose path takes two lines (the result file's name
// holds a line break).
std::vector<TextLine> without_standard_error(const std::vector<TextLine>& lines);

// Reads the console's closing lines from lines[at]: the path of the result file when it was saved
// (two lines), two empty lines and "Press Enter to Exit.". Sets file.zone, file.start_time and
// file.host from the saved file's name. Returns the index after them; throws ParseError at the
// first line that does not fit.
std::size_t read_console_end(ResultFile& file, const std::vector<TextLine>& lines, std::size_t at,
                             const report_texts::ProgramTexts& program);

// The longest line of a console copy that a result file lacks: a path in the working directory
// (4095 characters at most) with the result file's name (255), after its label.
std::size_t longest_console_line();

// The most bytes a console copy of `program` adds to its result file's lines: its closing lines,
// the notice of the record and two progress lines per workload.
std::size_t console_extra_bytes(const report_texts::ProgramTexts& program);

}  // namespace benchreport
