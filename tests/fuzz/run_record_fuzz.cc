// libFuzzer target: any bytes as a run record, and after a NUL byte the name and (after another)
// the text of the result file it is read with. The record must be refused or read on its own,
// and joined to the file or refused with it; JSON output carries the record as read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "json_renderer.h"
#include "result_parser.h"
#include "record_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzz_input::bytes(data, size);
  std::size_t at = 0;
  const std::string record = fuzz_input::field(input, at);
  try {
    const benchreport::RunRecord r = benchreport::parse_run_record("run.json", record);
    for (const benchreport::WorkloadRecord& w : r.workloads)
      benchreport::shipped_iterations(r.program, w.title);
  } catch (const benchreport::InputError&) {
  }
  if (at == std::string::npos) return 0;
  const std::string name = fuzz_input::field(input, at);
  const std::string text = at == std::string::npos ? std::string() : input.substr(at);
  try {
    const benchreport::ResultFile file =
        benchreport::parse_result_file(name, text, benchreport::RecordInput{name + ".json", record});
    benchreport::to_json(std::vector<benchreport::ResultFile>{file});
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
