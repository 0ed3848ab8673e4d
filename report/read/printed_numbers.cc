/*
 * Accepts a number only in the exact form the reports print it, by walking its grammar and then
 * printing the value again for comparison, and can shift an accepted number by a power of ten
 * through its text.
 */
#include "printed_numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "number_text.h"

namespace benchreport {

std::optional<double> to_double(const std::string& text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::string_view rest = std::string_view(text).substr(i);
  if (rest == "inf" || rest == "nan") return std::strtod(text.c_str(), nullptr);
  // Advances the shared position i and returns how many digits it passed.
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - start;
  };
  const std::size_t integer_at = i;
  const std::size_t integer_digits = digits();
  // A lone 0 may start a number, as in "0.5", but "05" may not.
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_at] == '0')) return {};
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return {};
  }
  if (i < text.size() && text[i] == 'e') {
    ++i;
    if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return {};
    ++i;
    const std::size_t exponent_digits = digits();
    if (exponent_digits < 2 || exponent_digits > 3) return {};
  }
  if (i != text.size()) return {};
  // And only as six significant digits print it: no trailing zeros, no longer exponent, no
  // seventh digit.
  const double value = std::strtod(text.c_str(), nullptr);
  // "1.50" reads as 1.5 and prints as "1.5", so it is refused.
  if (six_digits(value) != text) return {};
  return value;
}

double scaled(const std::string& text, double value, int exponent) {
  if (exponent == 0 || !std::isfinite(value)) return value;
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  // At most three exponent digits (to_double checked), so this cannot overflow.
  const int power = (e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1)) + exponent;
  // Changing the exponent in the text avoids the extra rounding of a multiplication: "6.15e+07"
  // with exponent 3 is read as "6.15e10".
  return std::strtod((mantissa + "e" + std::to_string(power)).c_str(), nullptr);
}

}  // namespace benchreport
