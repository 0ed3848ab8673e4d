// libFuzzer target: any bytes as a result file (up to the first NUL byte, a file name; without
// one, the name "run.txt"), and after a second NUL byte its run record. benchreport must refuse
// them or read them, never crash, hang or read out of bounds, and every model and renderer must
// take whatever it read.
//   clang++ -fsanitize=fuzzer,address,undefined ... (scripts/fuzz.sh)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "chart_model.h"
#include "comparison.h"
#include "csv_renderer.h"
#include "host_health.h"
#include "json_renderer.h"
#include "result_parser.h"
#include "summary.h"
#include "svg_renderer.h"
#include "text_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string name = split == std::string::npos ? "run.txt" : input.substr(0, split);
  std::string text = split == std::string::npos ? input : input.substr(split + 1);
  std::optional<benchreport::RecordInput> record;
  if (const std::size_t second = split == std::string::npos ? split : text.find('\0');
      second != std::string::npos) {
    record = benchreport::RecordInput{name + ".json", text.substr(second + 1)};
    text.erase(second);
  }
  try {
    const benchreport::ResultFile file = benchreport::parse_result_file(name, text, record);
    const std::vector<benchreport::ResultFile> files{file, file};
    benchreport::to_json(files);
    benchreport::to_csv(files);
    const auto summary = benchreport::summarize(files);
    benchreport::to_text(summary);
    benchreport::to_json(summary);
    const benchreport::Comparison comparison = benchreport::compare_runs(files, files);
    benchreport::to_text(comparison);
    benchreport::to_json(comparison);
    const benchreport::HostHealth health = benchreport::check_hosts(files);
    benchreport::to_text(health);
    benchreport::to_json(health);
    benchreport::render_svg(benchreport::chart_model(file));
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
