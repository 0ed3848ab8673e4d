// What the name the programs give a result file tells: the zone, the start time and the host.
#pragma once

#include <string>

#include "result_file.h"

namespace report_texts {
struct ProgramTexts;
}

namespace benchreport {

// Sets file.zone, file.start_time (ISO 8601) and file.host from the name in file.path, when it
// has `program`'s format "<prefix><zone> time <asctime text>\n @ <host>.txt", with or without a
// run number " (N)" before the extension; leaves them empty for any other name.
void read_file_name(ResultFile& file, const report_texts::ProgramTexts& program);

// The run number " (2)" that read_file_name takes off the end of the name in `path`, or "".
std::string run_number_suffix(const std::string& path);

}  // namespace benchreport
