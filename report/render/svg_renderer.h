// A chart model drawn as SVG: the pixels, the placement of labels and their text.
#pragma once

#include <string>

#include "chart_model.h"

namespace benchreport {

// One SVG picture 960 pixels across: a heading, then a panel per workload with its value axis,
// its workers in the panel's mode, the rates above the axis and the outliers by name, rank 0's
// single phase dotted and the mean dashed; a workload without workers as its figures only. No
// text's estimated extent (svg_text.h) leaves the page or overlaps another.
std::string render_svg(const ChartModel& model);

}  // namespace benchreport
