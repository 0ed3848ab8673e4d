/*
 * Makes file text and doubles into strings for SVG and HTML; the bytes become valid UTF-8 first,
 * and then each character is escaped on its own.
 */
#include "html_text.h"

#include <cmath>
#include <cstdio>

#include "number_text.h"

namespace benchreport {

std::string markup_escaped(const std::string& bytes, bool apostrophe) {
  std::string out;
  for (char c : as_utf8(bytes)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += apostrophe ? "&#39;" : "'";
        break;
      default:
        // Without the cast a signed char would make UTF-8 bytes from 0x80 up negative, and "é"
        // would come out as two spaces.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string data_number(double value) { return std::isfinite(value) ? number_text(value) : "null"; }

}  // namespace benchreport
