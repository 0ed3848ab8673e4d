#include "setup_comparison.h"

#include <algorithm>
#include <set>

namespace benchreport {

namespace {

SideSetUp side_of(const std::vector<const ResultFile*>& runs) {
  SideSetUp side;
  for (const ResultFile* run : runs) {
    if (!run->record) {
      ++side.without_record;
      continue;
    }
    ++side.with_record;
    const Binding binding = binding_of(*run->record);
    side.unbound += binding.kind == Binding::Kind::unbound;
    side.sharing_cpus += binding.kind == Binding::Kind::sharing_cpus;
    for (std::size_t i = 0; i < all_aspects.size(); ++i)
      for (std::string& value : aspect_values(*run->record, all_aspects[i])) {
        std::vector<std::string>& values = side.values[i];
        if (std::find(values.begin(), values.end(), value) == values.end())
          values.push_back(std::move(value));
      }
  }
  return side;
}

}  // namespace

std::optional<SetUpComparison> compare_set_ups(const std::vector<const ResultFile*>& a,
                                               const std::vector<const ResultFile*>& b) {
  SetUpComparison c{side_of(a), side_of(b), {}};
  if (c.a.with_record == 0 && c.b.with_record == 0) return std::nullopt;
  if (c.a.with_record == 0 || c.b.with_record == 0) return c;
  for (std::size_t i = 0; i < all_aspects.size(); ++i) {
    const std::vector<std::string>&va = c.a.values[i], &vb = c.b.values[i];
    if (std::set(va.begin(), va.end()) != std::set(vb.begin(), vb.end()))
      c.differences.push_back({all_aspects[i], va, vb});
  }
  return c;
}

}  // namespace benchreport
