#include "start_time.h"

#include <chrono>
#include <cstdio>

namespace benchreport {
namespace {

constexpr std::size_t local_length = 19;  // "YYYY-MM-DDTHH:MM:SS"

}  // namespace

std::optional<int> fixed_offset(const std::string& zone) {
  if (zone.empty() || zone == "Z" || zone == "UTC" || zone == "GMT") return 0;
  if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
  std::string digits;
  for (std::size_t i = 1; i < zone.size(); ++i) {
    if (zone[i] == ':' && i == 3 && zone.size() == 6) continue;
    if (zone[i] < '0' || zone[i] > '9') return std::nullopt;
    digits += zone[i];
  }
  if (digits.size() != 2 && digits.size() != 4) return std::nullopt;
  const int hours = (digits[0] - '0') * 10 + (digits[1] - '0');
  const int minutes = digits.size() == 4 ? (digits[2] - '0') * 10 + (digits[3] - '0') : 0;
  if (hours > 23 || minutes > 59) return std::nullopt;
  return (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

std::optional<std::int64_t> utc_seconds(const std::string& local, const std::string& zone) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  if (local.size() != local_length ||
      std::sscanf(local.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
          6 ||
      used != int(local_length) || mo < 1 || d < 1)
    return std::nullopt;
  using namespace std::chrono;
  const year_month_day day{year{y}, month{unsigned(mo)}, std::chrono::day{unsigned(d)}};
  const std::optional<int> offset = fixed_offset(zone);
  if (!day.ok() || h > 23 || mi > 59 || s > 60 || !offset) return std::nullopt;
  const std::int64_t days = sys_days(day).time_since_epoch().count();
  return days * 86400 + h * 3600 + mi * 60 + s - *offset;
}

std::optional<std::int64_t> utc_seconds(const std::string& iso_time) {
  if (iso_time.size() < local_length) return std::nullopt;
  return utc_seconds(iso_time.substr(0, local_length), iso_time.substr(local_length));
}

std::optional<std::int64_t> known_utc_seconds(const std::string& local, const std::string& zone) {
  if (zone.empty()) return std::nullopt;
  return utc_seconds(local, zone);
}

std::optional<std::int64_t> known_utc_seconds(const std::string& iso_time) {
  if (iso_time.size() <= local_length) return std::nullopt;
  return utc_seconds(iso_time);
}

}  // namespace benchreport
