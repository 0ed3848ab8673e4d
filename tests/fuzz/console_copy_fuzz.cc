// libFuzzer target: any bytes as a console copy of a run (fuzz_input.h: its name, its text and
// optionally a record). A text that does not open with the console's empty line gets one, so
// that every input reaches the console's reader: its banner, the lines of standard error
// wherever they fall, and its closing lines with the saved file's name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "json_renderer.h"
#include "result_parser.h"
#include "summary.h"
#include "text_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_input::Run run = fuzz_input::run_of(fuzz_input::bytes(data, size), "slurm-7.out");
  if (run.text.empty() || run.text[0] != '\n') run.text.insert(0, "\n");
  try {
    const benchreport::ResultFile file = benchreport::parse_result_file(run.name, run.text, run.record);
    const std::vector<benchreport::ResultFile> files{file};
    benchreport::to_json(files);
    benchreport::to_text(benchreport::summarize(files));
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
