#include "number_text.h"

#include <charconv>
#include <cstdio>

namespace benchreport {

std::string number_text(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string six_digits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string as_utf8(const std::string& bytes) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // The length of a well-formed UTF-8 sequence at i, or 0.
    std::size_t length = 0;
    const unsigned char c = s[i];
    const auto continuation = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xc0) == 0x80; };
    if (c < 0x80) {
      length = 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
      length = continuation(1) ? 2 : 0;
    } else if (c >= 0xe0 && c <= 0xef) {
      const bool second_ok = i + 1 < n && (c == 0xe0   ? s[i + 1] >= 0xa0
                                           : c == 0xed ? s[i + 1] <= 0x9f
                                                       : true);
      length = second_ok && continuation(1) && continuation(2) ? 3 : 0;
    } else if (c >= 0xf0 && c <= 0xf4) {
      const bool second_ok = i + 1 < n && (c == 0xf0   ? s[i + 1] >= 0x90
                                           : c == 0xf4 ? s[i + 1] <= 0x8f
                                                       : true);
      length = second_ok && continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    if (length) {
      out.append(bytes, i, length);
      i += length;
    } else {
      // The byte as the character of the same value, U+0080 to U+00FF.
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
      ++i;
    }
  }
  return out;
}

}  // namespace benchreport
