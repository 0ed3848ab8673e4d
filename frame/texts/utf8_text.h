// Names from MPI and from file names as valid UTF-8, for everything that writes JSON or SVG:
// the run record and benchreport map the same bytes the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace report_texts {

// The length of the well-formed UTF-8 sequence at s[i], or 0 when the byte there starts none.
inline std::size_t utf8_length(const unsigned char* s, std::size_t i, std::size_t n) {
  const unsigned char c = s[i];
  const auto continuation = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xc0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) return continuation(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    const bool second_ok = i + 1 < n && (c == 0xe0   ? s[i + 1] >= 0xa0
                                         : c == 0xed ? s[i + 1] <= 0x9f
                                                     : true);
    return second_ok && continuation(1) && continuation(2) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    const bool second_ok = i + 1 < n && (c == 0xf0   ? s[i + 1] >= 0x90
                                         : c == 0xf4 ? s[i + 1] <= 0x8f
                                                     : true);
    return second_ok && continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

// Valid UTF-8 stays as it is; each byte that is not part of it becomes the character of the same
// value (U+0080 to U+00FF), so that the text is always valid and every byte is still told.
inline std::string as_utf8(std::string_view bytes) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (const std::size_t length = utf8_length(s, i, n)) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.push_back(static_cast<char>(0xc0 | (s[i] >> 6)));
      out.push_back(static_cast<char>(0x80 | (s[i] & 0x3f)));
      ++i;
    }
  }
  return out;
}

}  // namespace report_texts
