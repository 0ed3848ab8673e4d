#include "cpu_lists.h"

#include <algorithm>
#include <charconv>

namespace benchreport {

namespace {

// Reads a number at text[at...]: digits only, at most max_cpu_number.
std::optional<long> number_at(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == start || at - start > 9) return std::nullopt;
  long n = 0;
  std::from_chars(text.data() + start, text.data() + at, n);
  if (n > max_cpu_number) return std::nullopt;
  return n;
}

// Sorted by first; ranges that overlap or meet become one.
CpuList merged(CpuList ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const CpuRange& a, const CpuRange& b) { return a.first < b.first; });
  CpuList out;
  for (const CpuRange& r : ranges)
    if (!out.empty() && r.first <= out.back().last + 1)
      out.back().last = std::max(out.back().last, r.last);
    else
      out.push_back(r);
  return out;
}

}  // namespace

std::optional<CpuList> parse_cpu_list(std::string_view text) {
  CpuList ranges;
  std::size_t at = 0;
  for (;;) {
    const std::optional<long> first = number_at(text, at);
    if (!first) return std::nullopt;
    long last = *first;
    if (at < text.size() && text[at] == '-') {
      const std::optional<long> end = number_at(text, ++at);
      if (!end || *end < *first) return std::nullopt;
      last = *end;
    }
    ranges.push_back({*first, last});
    if (at == text.size()) break;
    if (text[at++] != ',') return std::nullopt;
  }
  return merged(std::move(ranges));
}

long cpu_count(const CpuList& list) {
  long n = 0;
  for (const CpuRange& r : list) n += r.last - r.first + 1;
  return n;
}

bool contains(const CpuList& whole, const CpuList& part) {
  // Both sorted and merged: each range of part lies within one range of whole.
  auto w = whole.begin();
  for (const CpuRange& p : part) {
    while (w != whole.end() && w->last < p.first) ++w;
    if (w == whole.end() || w->first > p.first || w->last < p.last) return false;
  }
  return true;
}

bool any_overlap(const std::vector<const CpuList*>& lists) {
  // Each list is merged, so two ranges that meet belong to two lists.
  CpuList all;
  for (const CpuList* list : lists) all.insert(all.end(), list->begin(), list->end());
  std::sort(all.begin(), all.end(),
            [](const CpuRange& a, const CpuRange& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i].first <= all[i - 1].last) return true;
  return false;
}

}  // namespace benchreport
