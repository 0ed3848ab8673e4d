// Reading a result file against the exact layout its program writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// A file that is not a faithful result file: "path:line: what is wrong".
class ParseError : public InputError {
 public:
  using InputError::InputError;
};

// A path as messages show it: result file names hold a line break, shown as "\n".
std::string shown_path(const std::string& path);

// The longest line and the largest file that either program can write, at the largest job.
struct ResultFileLimits {
  std::size_t longest_line = 0;
  std::size_t largest_file = 0;
};
const ResultFileLimits& result_file_limits();

// The whole file or an error; never part of one.
ResultFile parse_result_file(const std::string& path, const std::string& text);
ResultFile read_result_file(const std::string& path);
// Each file, read in order; the same file given twice, by any names (a repeated argument, a
// link, overlapping globs), is refused: a run counts once.
std::vector<ResultFile> read_result_files(const std::vector<std::string>& paths);

}  // namespace benchreport
