// Numbers and names as benchreport shows them, for the reader's messages and every renderer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace benchreport {

// The shortest text that reads back as the same double.
std::string number_text(double value);
// Six significant digits, as the result files print numbers.
std::string six_digits(double value);
// Valid UTF-8 stays as it is; each byte that is not part of it becomes the character of the same
// value (U+0080 to U+00FF), so that JSON and SVG are always valid and every byte is still told.
std::string as_utf8(const std::string& bytes);
// Text from a file as a terminal may show it: every control character (C0, DEL, C1) and every
// byte that is not UTF-8 escaped ("\n", "\r", "\x1b", "\u009b"), so that a host or file name
// cannot steer the terminal. After about `most` characters the rest is left out, marked "...".
std::string terminal_text(std::string_view bytes, std::size_t most = std::string_view::npos);

}  // namespace benchreport
