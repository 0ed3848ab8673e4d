// How the reader's messages show what it found: the file's place, quoted text and excerpts.
#pragma once

#include <string>
#include <string_view>

namespace benchreport {

// Throws ParseError "path:line: what".
[[noreturn]] void fail(const std::string& path, int line, const std::string& what);

// The text between double quotes, as it is.
std::string in_quotes(std::string_view text);

// Text from a file as a message shows it: quoted, at most about 80 characters, control
// characters escaped, so that a bad line can neither flood nor steer the terminal.
std::string excerpt(std::string_view text);

}  // namespace benchreport
