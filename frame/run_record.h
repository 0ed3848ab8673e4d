// The run record: one JSON document beside the result file, with the same name but ".json" for
// ".txt", that tells what produced the figures (build, each workload's iterations, MPI library,
// job, each rank's host and CPUs) and holds the figures at full precision
// (record-format/run_record.schema.json, kelvary-run/2).
#pragma once

#include <string>
#include <vector>

#include "rank_checks.h"
#include "rank_facts.h"
#include "result_file_stream.h"
#include "run_record_keys.h"

namespace frame {

inline constexpr const char* record_extension = record_format::file_extension;

extern ResultFileStream record_out;    // created with the result file, empty until the end
extern std::string record_file_name;   // beside the result file's, " (N)" and all
extern std::string record_file_error;  // why it cannot be written; empty while it can

// The record's name for a result file's name: ".json" for its ".txt".
std::string record_name_of(const std::string& result_name);

// The record's full path as the result file's path line shows the result file's.
std::string record_path();

// The record's document, from every rank's facts, the figures rank 0 kept, and how the run
// ended: saved, or not with the reason.
std::string run_record_text(const std::vector<RankFacts>& ranks,
                            const std::vector<RankChecks>& checks, bool saved,
                            const std::string& reason);

// Rank 0 at the end, once the result file is closed and checked: writes the record, closes and
// checks it as the result file is, and says on standard error whether it was written. A record
// that fails is removed; it changes nothing of the result file or the exit status.
void write_run_record(const std::vector<RankFacts>& ranks, const std::vector<RankChecks>& checks,
                      bool saved, const std::string& reason);

}  // namespace frame
