// libFuzzer target: any bytes as runs on two sides (fuzz_input.h), and the report page of A, and
// of B against A when B has a run, rendered as HTML.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "report_page.h"
#include "html_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sides = fuzz_input::read_sides(fuzz_input::runs_of(fuzz_input::bytes(data, size)));
  try {
    benchreport::render_html(benchreport::report_page(sides[0], sides[1]));
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
