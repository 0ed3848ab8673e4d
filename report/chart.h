// The SVG chart of one result file, in one call: its model (chart_model.h) drawn by the SVG
// renderer (svg_renderer.h).
#pragma once

#include <string>

#include "result_file.h"

namespace benchreport {

// An SVG picture of one file: a panel per workload, its workers as a bar each up to 32 workers,
// a mark per host up to 64 hosts, beyond as the hosts' distribution, the hosts that benchreport
// hosts flags in red; the same as render_svg(chart_model(file)).
std::string chart(const ResultFile& file);

}  // namespace benchreport
