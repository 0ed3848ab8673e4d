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

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 when the byte there starts none.
std::size_t utf8_length(const unsigned char* s, std::size_t i, std::size_t n) {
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

// "\x1b" for a byte, "\u0085" for a character.
std::string escape(const char* form, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

}  // namespace

std::string as_utf8(const std::string& bytes) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (const std::size_t length = utf8_length(s, i, n)) {
      out.append(bytes, i, length);
      i += length;
    } else {
      // The byte as the character of the same value, U+0080 to U+00FF.
      out.push_back(static_cast<char>(0xc0 | (s[i] >> 6)));
      out.push_back(static_cast<char>(0x80 | (s[i] & 0x3f)));
      ++i;
    }
  }
  return out;
}

std::string terminal_text(std::string_view bytes, std::size_t most) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n && out.size() < most) {
    const std::size_t length = utf8_length(s, i, n);
    const unsigned c = s[i];
    if (length == 0) {
      out += escape("\\x%02x", c);  // not UTF-8: a terminal in another encoding might obey it
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += escape("\\x%02x", c);
    } else if (length == 2 && c == 0xc2 && s[i + 1] < 0xa0) {
      out += escape("\\u%04x", s[i + 1]);  // a C1 control: U+0080 to U+009F
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length ? length : 1;
  }
  if (i < n) out += "...";
  return out;
}

}  // namespace benchreport
