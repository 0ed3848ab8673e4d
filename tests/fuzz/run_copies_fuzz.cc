// libFuzzer target: any bytes as runs on two sides (fuzz_input.h), each run counted once over
// its copies: once refusing the first contradiction, once going on past every one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "result_parser.h"
#include "run_copies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sides = fuzz_input::read_sides(fuzz_input::runs_of(fuzz_input::bytes(data, size)));
  try {
    auto copy = sides;
    benchreport::count_each_run_once(copy, [](const benchreport::ParseError& e) { throw e; });
  } catch (const benchreport::InputError&) {
  }
  auto copy = sides;
  std::vector<std::string> refused;
  const auto merged = benchreport::count_each_run_once(
      copy, [&](const benchreport::ParseError& e) { refused.push_back(e.what()); });
  std::size_t runs = 0;
  for (const auto& side : copy) runs += side.size();
  std::size_t given = 0;
  for (const auto& side : sides) given += side.size();
  if (runs > given) __builtin_trap();  // merging never makes a run
  benchreport::merged_copies_lines(merged, true);
  benchreport::merged_copies_lines(merged, false);
  return 0;
}
