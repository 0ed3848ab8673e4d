// The tests' own reader of the Prometheus text format, strict where benchreport must be: every
// family has its HELP and TYPE lines before its samples, a family's samples stand together, no
// series repeats, no sample has a timestamp, and a label value has only the format's escapes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace test_support {

// One series: its name and labels (sorted by name, empty values left out, as Prometheus treats
// them), its value as text and as a double ("NaN", "+Inf" and "-Inf" too).
struct Series {
  std::string name;
  std::map<std::string, std::string> labels;  // unescaped
  std::string text;
  double value = 0;
};

struct Exposition {
  std::map<std::string, std::string> help, type;  // by family
  std::vector<Series> series;                     // in the text's order
  std::vector<std::string> problems;              // empty for a text that keeps every rule
  // The series by key(): "name{a=\"x\",b=\"y\"}" with the values escaped again.
  std::map<std::string, double> values() const;
};

// The key of a series, the same whatever order its labels were written in.
std::string key(const Series& s);

// Reads the text; every rule it breaks is a problem, naming its line.
Exposition read_exposition(const std::string& text);

}  // namespace test_support
