// What benchreport refuses, and how its messages show what they name: a path, quoted text and
// excerpts of a file, so that a bad line can neither flood nor steer the terminal.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace benchreport {

// Input that benchreport refuses: exit status 2, nothing written.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that is not a faithful result file: "path:line: what is wrong".
class ParseError : public InputError {
 public:
  using InputError::InputError;
};

// A path as messages show it: result file names hold a line break, shown as "\n".
std::string shown_path(const std::string& path);

// Throws ParseError "path:line: what".
[[noreturn]] void fail(const std::string& path, int line, const std::string& what);

// The text between double quotes, as it is.
std::string in_quotes(std::string_view text);

// Text from a file as a message shows it: quoted, at most about 80 characters, control
// characters escaped.
std::string excerpt(std::string_view text);

}  // namespace benchreport
