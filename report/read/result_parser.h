// Reading a result file against the exact layout its program writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "result_file.h"

namespace benchreport {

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
// Whether the first bytes of a file open a result file or a console copy of either program.
bool opens_a_run(const std::string& first_bytes);

// A copy passed over for a better one.
struct PassedOver {
  std::string path, kind;      // kind as copy_kind names it
  bool without_start = false;  // merged on everything else: the copy tells no start
};

// One run read from more than one copy.
struct MergedRun {
  std::string path, kind;  // the copy its figures come from
  std::vector<PassedOver> passed_over;
};

// The runs of each side (compare's A and B; one side elsewhere), read in order. A path names a
// result file, its record, a console copy, standard input ("-", read once) or a directory, whose
// runs directly inside it are read in the order of their names. A file and its record named
// together are one run. The same file given twice, by any names (a repeated argument, a link,
// overlapping globs, a directory and a file in it), or a run on two sides, is refused: a run
// counts once.
struct Reading {
  std::vector<std::vector<ResultFile>> sides;
  // With keep_going, the message of each run, or directory, that was left out for not being
  // faithful; without it the first such ends the reading with its ParseError.
  std::vector<std::string> left_out;
  // The runs read from more than one copy (run_copies.h).
  std::vector<MergedRun> merged;
};
// With digests, each run's sha256 is that of the result file's bytes as read.
Reading read_runs(const std::vector<std::vector<std::string>>& sides, bool keep_going,
                  bool with_digests = false);

// read_runs of one side without keep_going.
std::vector<ResultFile> read_result_files(const std::vector<std::string>& paths);

}  // namespace benchreport
