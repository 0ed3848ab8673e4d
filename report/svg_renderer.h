// A chart model drawn as SVG: the pixels, the placement of labels and their text.
#pragma once

#include <string>

#include "chart_model.h"

namespace benchreport {

// One SVG picture: a heading, then a panel per workload with its value axis, its workers in the
// panel's mode, the outliers by name, rank 0's single phase dotted and the mean dashed.
std::string render_svg(const ChartModel& model);

}  // namespace benchreport
