// Where a figure's level changed over a history of runs: steps, not single outlying runs.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace benchreport {

struct ChangePointOptions {
  std::size_t min_segment = 5;  // runs on each side of a change, at least
  double min_effect = 0.05;     // |median after / median before - 1| must exceed it
  double significance = 0.01;   // an adjusted p-value below it is a change
};

struct ChangePoint {
  std::size_t first_after = 0;  // index in the series of the first run of the new level
  double median_before = 0, median_after = 0;  // of the segments on either side
  double relative_change = 0;                  // median_after / median_before - 1
  double p_value = 1;  // the test's, adjusted for the number of candidate points
};

// The fewest values in which a change can be found at all: two segments of min_segment, whose
// most extreme ranks reach the significance after the adjustment for the places tried. None when
// no series up to 10,000 values can.
std::optional<std::size_t> shortest_changing_series(const ChangePointOptions& options = {});

// The changes in `series` (finite values in time order), in order of first_after. A series
// shorter than two segments has none.
std::vector<ChangePoint> change_points(std::span<const double> series,
                                       const ChangePointOptions& options = {});

}  // namespace benchreport
