// Lists of CPUs or NUMA nodes as the kernel writes them ("0-3,8"), as sorted ranges.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace benchreport {

// first to last, both included.
struct CpuRange {
  long first = 0, last = 0;
};

// Sorted, ranges that overlap or meet merged ("0-1,2-3" is 0-3); never empty.
using CpuList = std::vector<CpuRange>;

// The list that `text` writes: numbers and ranges "a-b" (a <= b) joined by commas, each number
// at most max_cpu_number. Nothing for any other text.
std::optional<CpuList> parse_cpu_list(std::string_view text);
inline constexpr long max_cpu_number = 1L << 24;

// How many CPUs the list holds.
long cpu_count(const CpuList& list);

// Whether every CPU of `part` is in `whole`.
bool contains(const CpuList& whole, const CpuList& part);

// Whether any CPU is in two of the lists.
bool any_overlap(const std::vector<const CpuList*>& lists);

}  // namespace benchreport
