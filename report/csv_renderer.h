// The files' figures as one CSV table (RFC 4180), for spreadsheets and scripts.
#pragma once

#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// A row per file, workload, phase and rank: the single phase, each worker, overall and mean.
// Numbers at full precision; a figure the phase lacks is an empty field.
std::string to_csv(const std::vector<ResultFile>& files);

}  // namespace benchreport
