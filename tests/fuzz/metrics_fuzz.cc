// libFuzzer target: any bytes as runs (fuzz_input.h, both sides as one), their metrics over the
// latest run and the latest five, in Prometheus's text format.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "metrics.h"
#include "prometheus_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto sides = fuzz_input::read_sides(fuzz_input::runs_of(fuzz_input::bytes(data, size)));
  std::vector<benchreport::ResultFile> files = std::move(sides[0]);
  for (auto& f : sides[1]) files.push_back(std::move(f));
  try {
    for (const std::size_t runs : {std::size_t{1}, std::size_t{5}}) {
      benchreport::MetricsOptions options;
      options.runs = runs;
      benchreport::to_prometheus(benchreport::metrics_of(files, options));
    }
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
