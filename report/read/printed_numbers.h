// The forms in which the programs' streams print numbers, read back.
#pragma once

#include <optional>
#include <string>

namespace benchreport {

// The printed text as a double, in exactly the forms the streams print: digits without a
// leading zero, an optional fraction, an optional exponent e+NN or e-NNN; inf, nan, with a sign;
// and each exactly as six significant digits print its value ("1.69302", never "1.693020",
// "1.69302e+00" or "0.2375931"). Nothing for any other text.
std::optional<double> to_double(const std::string& text);

// `value`, read from `text` by to_double, times 10^exponent, scaled in decimal so that "2354.7"
// Millions becomes exactly 2354700000.
double scaled(const std::string& text, double value, int exponent);

}  // namespace benchreport
