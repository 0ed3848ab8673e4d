// Metrics in the Prometheus text exposition format (version 0.0.4), as the node exporter's
// textfile collector reads them: no sample carries a timestamp.
#pragma once

#include <string>

#include "metrics.h"

namespace benchreport {

// A label's value between its quotes: "\\", "\"" and a newline escaped, everything else as is.
std::string prometheus_label_value(const std::string& utf8);

// A sample's value: the shortest text that reads back as the same double, or "NaN", "+Inf",
// "-Inf".
std::string prometheus_number(double value);

// Every family as "# HELP", "# TYPE" and its samples, one family after the other.
std::string to_prometheus(const Metrics& metrics);

}  // namespace benchreport
