// What the libFuzzer targets make of their bytes: runs, each its name, its text and optionally
// its record, as benchreport would have read them from files.
//   a run:  name NUL text [NUL record]
//   runs:   run NUL NUL run NUL NUL ...
// A name under "b/" puts the run on the second side (compare's B); a run that benchreport
// refuses is left out, so that one bad copy does not hide what the others reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result_parser.h"

namespace fuzz_input {

struct Run {
  std::string name, text;
  std::optional<benchreport::RecordInput> record;
};

inline std::string bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The text up to the next NUL from `at`, and `at` moved past that NUL (to npos at the end).
inline std::string field(const std::string& input, std::size_t& at) {
  if (at == std::string::npos || at > input.size()) {
    at = std::string::npos;
    return {};
  }
  const std::size_t end = input.find('\0', at);
  std::string out = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? end : end + 1;
  return out;
}

// One run: without a NUL the whole input is its text, under `default_name`.
inline Run run_of(const std::string& input, const std::string& default_name = "run.txt") {
  std::size_t at = 0;
  Run run;
  std::string first = field(input, at);
  if (at == std::string::npos) return {default_name, first, std::nullopt};
  run.name = first;
  run.text = field(input, at);
  if (at != std::string::npos) run.record = benchreport::RecordInput{run.name + ".json", input.substr(at)};
  return run;
}

inline std::vector<Run> runs_of(const std::string& input) {
  std::vector<Run> runs;
  std::size_t from = 0;
  while (from <= input.size()) {
    const std::size_t end = input.find(std::string("\0\0", 2), from);
    runs.push_back(run_of(input.substr(from, end == std::string::npos ? end : end - from)));
    if (end == std::string::npos) break;
    from = end + 2;
  }
  return runs;
}

// The runs that benchreport reads, on side 0, or 1 for a name under "b/".
inline std::vector<std::vector<benchreport::ResultFile>> read_sides(const std::vector<Run>& runs) {
  std::vector<std::vector<benchreport::ResultFile>> sides(2);
  for (const Run& run : runs) try {
      sides[run.name.rfind("b/", 0) == 0 ? 1 : 0].push_back(
          benchreport::parse_result_file(run.name, run.text, run.record));
    } catch (const benchreport::InputError&) {
    }
  return sides;
}

}  // namespace fuzz_input
