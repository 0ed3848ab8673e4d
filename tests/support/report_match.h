// Matching report lines against templates in which '#' stands for one printed number.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct LineMatch {
  bool ok = false;
  std::string failure;          // the first line that differs, when not ok
  std::vector<double> numbers;  // every '#', in order
};

// Each '#' must be a number in the streams' default format (at most six
// significant digits, as a double prints without any formatting set).
LineMatch match_lines(const std::vector<std::string>& actual,
                      const std::vector<std::string>& templates);

// Within the error of values derived from others printed with six significant digits.
bool close_to_printed(double printed, double exact);

}  // namespace test_support
