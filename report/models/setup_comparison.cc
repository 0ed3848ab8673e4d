#include "setup_comparison.h"

#include <algorithm>
#include <set>

namespace benchreport {

namespace {

// Where the version sits among the aspects: every run's banner gives it, record or not.
constexpr std::size_t version_at = static_cast<std::size_t>(
    std::find(all_aspects.begin(), all_aspects.end(), Aspect::version) - all_aspects.begin());

void add_value(std::vector<std::string>& values, std::string value) {
  if (std::find(values.begin(), values.end(), value) == values.end())
    values.push_back(std::move(value));
}

bool differ(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::set(a.begin(), a.end()) != std::set(b.begin(), b.end());
}

SideSetUp side_of(const std::vector<const ResultFile*>& runs) {
  SideSetUp side;
  for (const ResultFile* run : runs) {
    add_value(side.values[version_at], run->version);
    if (!run->record) {
      ++side.without_record;
      continue;
    }
    ++side.with_record;
    const Binding binding = binding_of(*run->record);
    side.unbound += binding.kind == Binding::Kind::unbound;
    side.sharing_cpus += binding.kind == Binding::Kind::sharing_cpus;
    // A record's version is its banner's (join_record).
    for (std::size_t i = 0; i < all_aspects.size(); ++i)
      if (i != version_at)
        for (std::string& value : aspect_values(*run->record, all_aspects[i]))
          add_value(side.values[i], std::move(value));
  }
  return side;
}

}  // namespace

std::optional<SetUpComparison> compare_set_ups(const std::vector<const ResultFile*>& a,
                                               const std::vector<const ResultFile*>& b) {
  SetUpComparison c{side_of(a), side_of(b), {}};
  const bool records = c.a.with_record > 0 && c.b.with_record > 0;
  for (std::size_t i = 0; i < all_aspects.size(); ++i) {
    const std::vector<std::string>&va = c.a.values[i], &vb = c.b.values[i];
    if ((records || i == version_at) && differ(va, vb))
      c.differences.push_back({all_aspects[i], va, vb});
  }
  if (c.a.with_record == 0 && c.b.with_record == 0 && c.differences.empty()) return std::nullopt;
  return c;
}

}  // namespace benchreport
