// libFuzzer target: any bytes as a reference file of hosts --reference, and after a NUL byte
// runs (fuzz_input.h) to judge against the references it holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "host_health.h"
#include "host_reference.h"
#include "json_renderer.h"
#include "text_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzz_input::bytes(data, size);
  std::size_t at = 0;
  const std::string text = fuzz_input::field(input, at);
  try {
    const benchreport::HostReferences refs = benchreport::parse_host_references("ref.json", text);
    for (const benchreport::HostReference& r : refs.references)
      if (refs.find(r.program, r.ranks, r.workload) != &r) __builtin_trap();  // the first is found
    if (at == std::string::npos) return 0;
    const auto sides = fuzz_input::read_sides(fuzz_input::runs_of(input.substr(at)));
    const benchreport::HostHealth health =
        benchreport::check_hosts(sides[0], {benchreport::straggler_share, 1, &refs});
    benchreport::to_text(health);
    benchreport::to_json(health);
  } catch (const benchreport::InputError&) {
  }
  return 0;
}
