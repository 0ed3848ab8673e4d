#include "host_lists.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>
#include <utility>

namespace benchreport {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits from `at` on, without their leading zeros; `at` moves past them.
std::string_view digit_run(const std::string& s, std::size_t& at) {
  const std::size_t start = at;
  while (at < s.size() && is_digit(s[at])) ++at;
  std::size_t first = start;
  while (first + 1 < at && s[first] == '0') ++first;
  return std::string_view(s).substr(first, at - first);
}

// A name split before its final digits: "cn" and "001" for "cn001".
struct Numbered {
  std::string prefix, digits;
};

Numbered split_number(const std::string& name) {
  std::size_t at = name.size();
  while (at > 0 && is_digit(name[at - 1])) --at;
  return {name.substr(0, at), name.substr(at)};
}

// The number's width when it is zero-padded ("001": 3); 0 when it is not ("10").
std::size_t padded_width(const std::string& digits) {
  return digits.size() > 1 && digits[0] == '0' ? digits.size() : 0;
}

std::string with_width(unsigned long long n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// Consecutive numbers of one prefix that print at one width.
struct Range {
  unsigned long long low = 0, high = 0;
  std::size_t width = 0;
  std::string text() const {
    return low == high ? with_width(low, width)
                       : with_width(low, width) + "-" + with_width(high, width);
  }
};

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const std::size_t i0 = i, j0 = j;
      const std::string_view x = digit_run(a, i), y = digit_run(b, j);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      if (i - i0 != j - j0) return i - i0 < j - j0;  // "1" before "01"
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

bool is_plain_host_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
  });
}

std::string slurm_host_list(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), natural_less);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Per prefix its numbered names in natural order, that is by number; the others alone.
  std::vector<std::pair<std::string, std::vector<Range>>> groups;
  for (const std::string& name : names) {
    const Numbered split = split_number(name);
    // Too long a number for a range is a name of its own.
    if (split.digits.empty() || split.digits.size() > 18) {
      groups.push_back({name, {}});
      continue;
    }
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
      return !g.second.empty() && g.first == split.prefix;
    });
    if (group == groups.end()) group = groups.insert(groups.end(), {split.prefix, {}});
    std::vector<Range>& ranges = group->second;
    const unsigned long long n = std::stoull(split.digits);
    if (!ranges.empty() && n == ranges.back().high + 1 &&
        with_width(n, ranges.back().width) == split.digits)
      ranges.back().high = n;
    else
      ranges.push_back({n, n, padded_width(split.digits)});
  }
  std::string out;
  for (const auto& [prefix, ranges] : groups) {
    std::string list;
    for (const Range& r : ranges) {
      if (!list.empty()) list += ',';
      list += r.text();
    }
    const bool alone = ranges.size() == 1 && ranges[0].low == ranges[0].high;
    if (!out.empty()) out += ',';
    out += prefix;
    if (alone || ranges.empty()) {
      out += list;
    } else {
      out += '[';
      out += list;
      out += ']';
    }
  }
  return out;
}

}  // namespace benchreport
