// Reading the run record ("kelvary-run/2", or the older "kelvary-run/1") that procbench and
// membench write beside a result file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result_file.h"

namespace benchreport {

// The record as `benchreport json` shows it, laid out as nlohmann's dump(2) lays it out, its keys
// in their order; without the end of line.
std::string_view shown_document(const RunRecord& record);

// The iterations of the workload of that title in the program as shipped; none for a program or
// title that benchreport does not know.
std::optional<std::int64_t> shipped_iterations(const std::string& program,
                                               const std::string& title);

// The largest record either program can write at the largest job, with room to spare.
std::size_t largest_record();

// The record in `text`, read from `path`. Throws ParseError "path: what is wrong" for text that
// is not JSON, nested deeper than a record, with a key twice in one object, not of format
// "kelvary-run/1" or "kelvary-run/2", or a field that benchreport reads with the wrong type or form
// (a /2 record's iterations an integer above 0).
RunRecord parse_run_record(const std::string& path, const std::string& text);

}  // namespace benchreport
