#include "support/exposition_text.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace test_support {

namespace {

bool name_char(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         (!first && c >= '0' && c <= '9');
}

std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value)
    out += c == '\\' ? "\\\\" : c == '"' ? "\\\"" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// Reads a label value from just after its opening quote to its closing one; "" on success.
std::string label_value(const std::string& line, std::size_t& at, std::string& value) {
  while (at < line.size() && line[at] != '"') {
    if (line[at] != '\\') {
      value += line[at++];
      continue;
    }
    if (++at == line.size()) return "a backslash ends the line";
    const char c = line[at++];
    if (c == '\\' || c == '"')
      value += c;
    else if (c == 'n')
      value += '\n';
    else
      return std::string("an escape \\") + c + " the format does not have";
  }
  if (at == line.size()) return "a label value without its closing quote";
  ++at;
  return "";
}

// One sample line into s; "" on success, else what is wrong.
std::string sample(const std::string& line, Series& s) {
  std::size_t at = 0;
  while (at < line.size() && name_char(line[at], at == 0)) ++at;
  s.name = line.substr(0, at);
  if (s.name.empty()) return "no metric name";
  if (at < line.size() && line[at] == '{') {
    ++at;
    while (at < line.size() && line[at] != '}') {
      const std::size_t from = at;
      while (at < line.size() && name_char(line[at], at == from)) ++at;
      const std::string name = line.substr(from, at - from);
      if (name.empty() || line.compare(at, 2, "=\"") != 0) return "a label that is not name=\"";
      at += 2;
      std::string value;
      if (std::string e = label_value(line, at, value); !e.empty()) return e;
      if (s.labels.count(name)) return "the label " + name + " twice";
      if (!value.empty()) s.labels[name] = value;
      if (at < line.size() && line[at] == ',') ++at;
    }
    if (at == line.size()) return "labels without their closing brace";
    ++at;
  }
  if (at >= line.size() || line[at] != ' ') return "no single space before the value";
  s.text = line.substr(at + 1);
  if (s.text.find(' ') != std::string::npos) return "a timestamp, or more after the value";
  if (s.text == "NaN") {
    s.value = std::nan("");
  } else if (s.text == "+Inf" || s.text == "-Inf") {
    s.value = s.text[0] == '+' ? HUGE_VAL : -HUGE_VAL;
  } else {
    char* end = nullptr;
    s.value = std::strtod(s.text.c_str(), &end);
    if (s.text.empty() || *end || !std::isfinite(s.value)) return "a value that is no number";
  }
  return "";
}

}  // namespace

std::string key(const Series& s) {
  std::string k = s.name + "{";
  for (const auto& [name, value] : s.labels)
    k += (k.back() == '{' ? "" : ",") + name + "=\"" + escaped(value) + "\"";
  return k + "}";
}

std::map<std::string, double> Exposition::values() const {
  std::map<std::string, double> out;
  for (const Series& s : series) out[key(s)] = s.value;
  return out;
}

Exposition read_exposition(const std::string& text) {
  Exposition e;
  std::set<std::string> keys, ended;
  std::string current;  // the family whose lines come now
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const auto problem = [&](const std::string& what) {
    e.problems.push_back("line " + std::to_string(number) + ": " + what + ": " + line);
  };
  if (!text.empty() && text.back() != '\n') e.problems.push_back("no newline at the end");
  while (std::getline(in, line)) {
    ++number;
    std::string family;
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
      const std::size_t space = line.find(' ', 7);
      family = line.substr(7, space == std::string::npos ? space : space - 7);
      auto& texts = line[2] == 'H' ? e.help : e.type;
      if (space == std::string::npos || texts.count(family))
        problem("a HELP or TYPE line without its text, or twice");
      texts[family] = space == std::string::npos ? "" : line.substr(space + 1);
    } else if (line.empty() || line[0] == '#') {
      problem("a line that is neither HELP, TYPE nor a sample");
      continue;
    } else {
      Series s;
      if (const std::string wrong = sample(line, s); !wrong.empty()) {
        problem(wrong);
        continue;
      }
      family = s.name;
      if (!e.help.count(family) || !e.type.count(family))
        problem("a sample before its HELP and TYPE");
      if (!keys.insert(key(s)).second) problem("a series that repeats");
      e.series.push_back(std::move(s));
    }
    if (family != current) {
      if (ended.count(family)) problem("a family that stood earlier already");
      ended.insert(current);
      current = family;
    }
  }
  return e;
}

}  // namespace test_support
