#include "result_messages.h"

#include <cstdio>

#include "result_parser.h"

namespace benchreport {

std::string shown_path(const std::string& path) {
  std::string s;
  for (char c : path) {
    if (c == '\n')
      s.append("\\n");
    else
      s.push_back(c);
  }
  return s;
}

void fail(const std::string& path, int line, const std::string& what) {
  throw ParseError(shown_path(path) + ":" + std::to_string(line) + ": " + what);
}

std::string in_quotes(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

std::string excerpt(std::string_view text) {
  constexpr std::size_t most = 80;
  std::string shown;
  std::size_t i = 0;
  for (; i < text.size() && shown.size() < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  if (i < text.size()) shown += "...";
  return in_quotes(shown);
}

}  // namespace benchreport
