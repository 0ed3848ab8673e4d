// A workload's history drawn as an inline SVG line plot: a point per run, the change points
// marked where a new level starts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "history.h"

namespace benchreport {

// Where a plotted figure changes: from the run at `index` on, by `relative` (a fraction of the
// level before), with the change's p-value.
struct PlotChange {
  std::size_t index = 0;
  double relative = 0, p = 1;
};

// One figure of one workload over the recorded runs, oldest first, in the base unit.
struct PlotSeries {
  std::string group, title, printed_unit;  // the group as every output names it
  double printed_scale = 1;         // a value divided by it is the number as the files print it
  std::vector<std::string> times;   // each run's start
  std::vector<double> values;       // one per time; NaN where the run has none
  std::vector<PlotChange> changes;  // by index
};

// A plot for each series of each workload of the history, in its order.
std::vector<PlotSeries> history_plots(const History& history);

// An <svg> 640 pixels across with a <title>: the values joined by a line over the runs in
// order, the value axis from 0 to above the highest finite value, each run a point carrying its
// value (data-value), and each change a dashed line before its run, labelled with the relative
// change, carrying data-index, data-relative and data-p. A value that is not finite is left out
// of the line; a series without a finite value is said in words.
std::string render_history_plot(const PlotSeries& series);

}  // namespace benchreport
