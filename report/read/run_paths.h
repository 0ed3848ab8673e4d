// Which runs the command line names: a result file "X.txt" and its run record "X.json" are one
// run, named by either or both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace benchreport {

// The files of one run.
struct RunPaths {
  std::string file;              // the result file
  std::string record;            // its record, given or the one that may sit beside it; or ""
  bool record_given = false;     // named on the command line, so it must be there
  bool named_by_record = false;  // the result file only through its record's name
};

// The record beside a result file: "X.json" for "X.txt"; "" for a name without ".txt".
std::string record_beside(const std::string& file);

// Whether the first bytes of a file open a result file or a console copy.
using RunOpening = bool (*)(const std::string& first_bytes);

// How many first bytes a RunOpening is given: enough for any banner's first lines.
inline constexpr std::size_t opening_bytes = 1024;

// Whether `path` names a directory (standard input never does).
bool is_directory(const std::string& path);

// The regular files directly inside `directory` that open a run, as "<directory>/<name>", by name:
// result files and console copies by their content, whatever their names, and those that cannot
// be read (but records), which reading then refuses as it refuses them named. A run's record
// comes with its result file. Throws ParseError when the directory cannot be read or holds no run.
std::vector<std::string> runs_in_directory(const std::string& directory, RunOpening opens_a_run);

// The runs the paths name, each side apart (compare's A and B; one side elsewhere), in the order
// of their first name. A file and its record named together make one run. The same file named
// twice (a repeated argument, a link, overlapping globs) and the same run named twice otherwise
// (on both sides, or by two records) are refused with ParseError: a run counts once.
std::vector<std::vector<RunPaths>> runs_named(const std::vector<std::vector<std::string>>& sides);

}  // namespace benchreport
