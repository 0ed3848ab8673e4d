#include "html_text.h"

#include <cmath>

#include "number_text.h"

namespace benchreport {

std::string html_escaped(const std::string& bytes) {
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
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string data_number(double value) { return std::isfinite(value) ? number_text(value) : "null"; }

}  // namespace benchreport
