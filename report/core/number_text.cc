#include "number_text.h"

#include <charconv>
#include <cstdio>

#include "utf8_text.h"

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

using report_texts::utf8_length;

// "\x1b" for a byte, "\u0085" for a character.
std::string escape(const char* form, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

}  // namespace

std::string as_utf8(const std::string& bytes) { return report_texts::as_utf8(bytes); }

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
