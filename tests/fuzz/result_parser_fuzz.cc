// libFuzzer target: any bytes as a result file (the first line break splits off a file name).
// benchreport must refuse them or read them, never crash, hang or read out of bounds.
//   clang++ -fsanitize=fuzzer,address,undefined ... (scripts/fuzz.sh)
#include <cstddef>
#include <cstdint>
#include <string>

#include "chart.h"
#include "number_text.h"
#include "outputs.h"
#include "run_statistics.h"
#include "result_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string name = split == std::string::npos ? "run.txt" : input.substr(0, split);
  const std::string text = split == std::string::npos ? input : input.substr(split + 1);
  try {
    const benchreport::ResultFile file = benchreport::parse_result_file(name, text);
    const std::vector<benchreport::ResultFile> files{file, file};
    benchreport::to_json(files);
    benchreport::to_csv(files);
    benchreport::summary(files);
    benchreport::compare(files, files);
    benchreport::hosts(files);
    benchreport::chart(file);
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
