// Reading a result file against the exact layout its program writes.
#pragma once

#include <cstddef>
#include <optional>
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

// The longest line and the largest file that either program can write, at the largest job, and
// what such a file is, for messages.
struct ResultFileLimits {
  std::size_t longest_line = 0;
  std::size_t largest_file = 0;
  const char* kind = "result file";
};
const ResultFileLimits& result_file_limits();
// A run record's: largest_record(), in lines of any length.
const ResultFileLimits& run_record_limits();

// A run record's text and where it was read from.
struct RecordInput {
  std::string path, text;
};

// The whole file or an error; never part of one. With a record, the record too, and the two
// must belong together (join_record).
ResultFile parse_result_file(const std::string& path, const std::string& text,
                             const std::optional<RecordInput>& record = std::nullopt);
// The run that `path` names: a result file with the record beside it when there is one
// ("X.json" beside "X.txt"), or a record "X.json" with its result file "X.txt".
ResultFile read_result_file(const std::string& path);
// Each run, read in order; a file and its record named together are one run. The same file
// given twice, by any names (a repeated argument, a link, overlapping globs), is refused: a run
// counts once.
std::vector<ResultFile> read_result_files(const std::vector<std::string>& paths);
// The same for each side apart (compare's A and B); a run on two sides is refused too.
std::vector<std::vector<ResultFile>> read_result_file_sides(
    const std::vector<std::vector<std::string>>& sides);

}  // namespace benchreport
