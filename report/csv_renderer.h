// The files' figures as one CSV table (RFC 4180), for spreadsheets and scripts.
#pragma once

#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// A row per file, workload, phase and rank: the single phase, each worker, overall and mean.
// Numbers at full precision; a figure the phase lacks is an empty field. At the end of every row
// the run record's version, start, zone and MPI library, and the rank's CPU model and CPUs,
// empty without a record, so that every input has the same columns.
std::string to_csv(const std::vector<ResultFile>& files);

}  // namespace benchreport
