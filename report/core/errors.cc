#include "errors.h"

#include "number_text.h"

namespace benchreport {

std::string shown_path(const std::string& path) { return terminal_text(path); }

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
  return in_quotes(terminal_text(text, most));
}

}  // namespace benchreport
