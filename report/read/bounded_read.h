// Reading a file no further than a result file, or a run record, can go.
#pragma once

#include <string>

namespace benchreport {

struct ResultFileLimits;

// The name by which the command line gives standard input.
inline constexpr const char* standard_input_name = "-";

// The whole of the file at `path` (standard input for "-"), read in pieces. Throws ParseError for a
// directory, a file that cannot be opened or read, a line longer than limits.longest_line (at that
// line, as soon as it is), and a file larger than limits.largest_file, without reading either to
// its end.
std::string read_within_limits(const std::string& path, const ResultFileLimits& limits);

}  // namespace benchreport
