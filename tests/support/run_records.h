// The run record beside a result file (record-format/run_record.schema.json): read, checked
// against the schema, and held against the result file it pairs with.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/program_reports.h"

namespace test_support {

// The schema the records are checked against.
inline constexpr const char* record_schema =
    KELVARY_SOURCE_DIR "/record-format/run_record.schema.json";

// The record's name for a result file's: ".json" for ".txt".
std::string record_name_of(const std::string& result_name);

// The whole document; a test failure and null when it is not JSON.
nlohmann::json parsed_record(const std::string& text);
nlohmann::json read_record(const std::string& path);

// "" when the text is valid against the schema (python3 with jsonschema, Draft 2020-12); the
// validator's complaint otherwise.
std::string schema_complaint(const std::string& record_text);

// How the test's own formatting prints a double in the streams' default format: the six
// significant digits every report number has.
std::string printed(double value);

// The CPUs of a kernel list such as "0-3,6".
std::set<int> cpus_of_list(const std::string& list);

// One record beside the run's one result file, with the paired name, announced on standard
// error, valid against the schema, saying the file was saved, each rank on its host with CPUs
// among its host's online ones, and every figure the file prints being the record's double at six
// digits.
void expect_run_record(const ProgramRun& run, int ranks, const ProgramFacts& program,
                       const HostOfRank& host_of_rank);

// The record of a run that passed expect_program_run.
nlohmann::json record_of(const ProgramRun& run);

}  // namespace test_support
