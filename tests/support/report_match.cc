#include "report_match.h"

#include <cmath>
#include <regex>
#include <sstream>

namespace test_support {

namespace {

const std::string number = "(-?(?:inf|nan|[0-9]+(?:\\.[0-9]+)?(?:e[-+][0-9]+)?))";

std::string regex_for(const std::string& templ) {
  std::string out;
  for (char c : templ) {
    if (c == '#')
      out += number;
    else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

bool default_format(const std::string& text) {
  double value = std::stod(text);
  std::ostringstream printed;
  printed << value;
  return printed.str() == text;
}

}  // namespace

LineMatch match_lines(const std::vector<std::string>& actual,
                      const std::vector<std::string>& templates) {
  LineMatch result;
  for (std::size_t i = 0; i < std::max(actual.size(), templates.size()); ++i) {
    const std::string got = i < actual.size() ? actual[i] : "<no line>";
    const std::string want = i < templates.size() ? templates[i] : "<no line>";
    std::smatch m;
    const bool same = i < actual.size() && i < templates.size() &&
                      std::regex_match(got, m, std::regex(regex_for(want)));
    if (!same) {
      result.failure = "line " + std::to_string(i + 1) + ": got [" + got + "] want [" + want + "]";
      return result;
    }
    for (std::size_t g = 1; g < m.size(); ++g) {
      if (!default_format(m[g].str())) {
        result.failure = "line " + std::to_string(i + 1) + ": [" + m[g].str() +
                         "] is not in the default number format";
        return result;
      }
      result.numbers.push_back(std::stod(m[g].str()));
    }
  }
  result.ok = true;
  return result;
}

bool close_to_printed(double printed, double exact) {
  return std::fabs(printed - exact) <= 1.5e-5 * std::fabs(exact) + 1e-300;
}

}  // namespace test_support
