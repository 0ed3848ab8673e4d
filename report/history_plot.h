// A workload's history drawn as an inline SVG line plot: a point per run, the change points
// marked where a new level starts.
#pragma once

#include <string>

#include "html_page.h"

namespace benchreport {

// An <svg> 640 pixels across with a <title>: the values joined by a line over the runs in
// order, the value axis from 0 to above the highest finite value, each run a point carrying its
// value (data-value), and each change a dashed line before its run, labelled with the relative
// change, carrying data-index, data-relative and data-p. A value that is not finite is left out
// of the line; a series without a finite value is said in words.
std::string render_history_plot(const HistorySeries& series);

}  // namespace benchreport
