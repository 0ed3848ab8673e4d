// The files' figures as one CSV table (RFC 4180), for spreadsheets and scripts.
#pragma once

#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// A row per file, workload, phase and rank: the single phase, each worker, overall and mean.
// Numbers at full precision; a figure the phase lacks is an empty field. At the end of every row
// the run's version (from its banner), start and zone (from its record, ISO 8601 with its UTC
// offset; without a record, as the file name gives them, without one: a zone abbreviation fixes
// none), the record's MPI library, and the rank's CPU model and CPUs, so that every input has the
// same columns; last the run, a name of it that needs no quoting:
// "procbench_20261222T004000_node0_1" (program, local start, rank 0's host with every byte but
// letters, digits, '.' and '-' made '-', the name's run number).
std::string to_csv(const std::vector<ResultFile>& files);

}  // namespace benchreport
