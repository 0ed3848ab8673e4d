#include "prometheus_renderer.h"

#include <cmath>

#include "number_text.h"

namespace benchreport {

namespace {

// The format's escapes: "\\" and a newline always, '"' in a label value only.
std::string escaped(const std::string& text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"' && quote)
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string help_text(const std::string& text) { return escaped(text, false); }

}  // namespace

std::string prometheus_label_value(const std::string& utf8) { return escaped(utf8, true); }

std::string prometheus_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return number_text(value);
}

std::string to_prometheus(const Metrics& metrics) {
  std::string out;
  for (const MetricFamily& f : metrics.families) {
    out += "# HELP " + f.name + " " + help_text(f.help) + "\n";
    out += "# TYPE " + f.name + " " + f.type + "\n";
    for (const MetricSample& s : f.samples) {
      out += f.name;
      if (!s.labels.empty()) {
        char between = '{';
        for (const MetricLabel& l : s.labels) {
          out += between;
          out.append(l.name).append("=\"").append(prometheus_label_value(l.value)).append("\"");
          between = ',';
        }
        out += '}';
      }
      out.append(" ").append(prometheus_number(s.value)).append("\n");
    }
  }
  return out;
}

}  // namespace benchreport
