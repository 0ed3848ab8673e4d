// The SVG chart of one result file.
#pragma once

#include <string>

#include "result_file.h"

namespace benchreport {

// An SVG picture of one file: a panel per workload.
std::string chart(const ResultFile& file);

}  // namespace benchreport
