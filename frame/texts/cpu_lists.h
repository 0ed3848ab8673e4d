// Lists of CPUs or NUMA nodes as the kernel writes them ("0-3,8"), as sorted ranges: the run
// record writes them and benchreport reads them back the same way.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report_texts {

// first to last, both included.
struct CpuRange {
  long first = 0, last = 0;
};

// Sorted, ranges that overlap or meet merged ("0-1,2-3" is 0-3); never empty.
using CpuList = std::vector<CpuRange>;

inline constexpr long max_cpu_number = 1L << 24;

namespace cpu_list_detail {

// Reads a number at text[at...]: digits only, at most max_cpu_number.
inline std::optional<long> number_at(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == start || at - start > 9) return std::nullopt;
  long n = 0;
  std::from_chars(text.data() + start, text.data() + at, n);
  if (n > max_cpu_number) return std::nullopt;
  return n;
}

// Sorted by first; ranges that overlap or meet become one.
inline CpuList merged(CpuList ranges) {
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

}  // namespace cpu_list_detail

// The list that `text` writes: numbers and ranges "a-b" (a <= b) joined by commas, each number
// at most max_cpu_number. Nothing for any other text.
inline std::optional<CpuList> parse_cpu_list(std::string_view text) {
  CpuList ranges;
  std::size_t at = 0;
  for (;;) {
    const std::optional<long> first = cpu_list_detail::number_at(text, at);
    if (!first) return std::nullopt;
    long last = *first;
    if (at < text.size() && text[at] == '-') {
      const std::optional<long> end = cpu_list_detail::number_at(text, ++at);
      if (!end || *end < *first) return std::nullopt;
      last = *end;
    }
    ranges.push_back({*first, last});
    if (at == text.size()) break;
    if (text[at++] != ',') return std::nullopt;
  }
  return cpu_list_detail::merged(std::move(ranges));
}

// The list of these numbers, in any order, repeats allowed.
inline CpuList cpu_list_of(const std::vector<int>& numbers) {
  CpuList ranges;
  for (int n : numbers) ranges.push_back({n, n});
  return cpu_list_detail::merged(std::move(ranges));
}

// As the kernel writes it: "0-3,8"; a range of one number is the number.
inline std::string cpu_list_text(const CpuList& list) {
  std::string text;
  for (const CpuRange& r : list) {
    if (!text.empty()) text += ',';
    text += std::to_string(r.first);
    if (r.last > r.first) text += '-' + std::to_string(r.last);
  }
  return text;
}

// How many CPUs the list holds.
inline long cpu_count(const CpuList& list) {
  long n = 0;
  for (const CpuRange& r : list) n += r.last - r.first + 1;
  return n;
}

// Whether every CPU of `part` is in `whole`.
inline bool contains(const CpuList& whole, const CpuList& part) {
  // Both sorted and merged: each range of part lies within one range of whole.
  auto w = whole.begin();
  for (const CpuRange& p : part) {
    while (w != whole.end() && w->last < p.first) ++w;
    if (w == whole.end() || w->first > p.first || w->last < p.last) return false;
  }
  return true;
}

// Whether any CPU is in two of the lists.
inline bool any_overlap(const std::vector<const CpuList*>& lists) {
  // Each list is merged, so two ranges that meet belong to two lists.
  CpuList all;
  for (const CpuList* list : lists) all.insert(all.end(), list->begin(), list->end());
  std::sort(all.begin(), all.end(),
            [](const CpuRange& a, const CpuRange& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i].first <= all[i - 1].last) return true;
  return false;
}

}  // namespace report_texts
