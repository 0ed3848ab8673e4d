#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace benchreport {

// A run's start in seconds since 1970 UTC, from a local time "YYYY-MM-DDTHH:MM:SS" (a real
// calendar day) and its zone: none or "Z" (UTC), "UTC", "GMT", or an offset "+HH", "+HHMM",
// "+HH:MM" (or with "-"). None for any other text.
std::optional<std::int64_t> utc_seconds(const std::string& local, const std::string& zone);

// The offset from UTC in seconds that `zone` fixes, as utc_seconds reads it; none for a zone's
// abbreviation such as "CET", which names no single offset.
std::optional<int> fixed_offset(const std::string& zone);

// The same from one text: the local time with its zone straight after it, as run records
// write it ("2026-12-22T03:17:47+01:00").
std::optional<std::int64_t> utc_seconds(const std::string& iso_time);

// A start's instant, only where its zone fixes the offset: none for a local time without one (a
// file name or console copy may give none), which is never taken for UTC.
std::optional<std::int64_t> known_utc_seconds(const std::string& local, const std::string& zone);
std::optional<std::int64_t> known_utc_seconds(const std::string& iso_time);

}  // namespace benchreport
