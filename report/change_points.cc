#include "change_points.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "mann_whitney.h"

namespace benchreport {

namespace {

using Values = std::span<const double>;

double median(Values values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// The sum of absolute deviations of `values` from their median: the cost of fitting them with one
// level, which one outlying value cannot raise by more than its own distance.
double level_cost(Values values) {
  if (values.empty()) return 0;
  const double centre = median(values);
  double cost = 0;
  for (const double v : values) cost += std::abs(v - centre);
  return cost;
}

// Where a step is likeliest: the split (1 to n - 1 values before it) that leaves the smallest
// total level cost of its two sides. Every split takes part, however short its sides, so that a
// level which has lasted only a few runs wins at its true start instead of being moved inward to
// the nearest allowed split. 0 when no split fits better than one level (all values equal).
std::size_t likeliest_split(Values values) {
  const std::size_t n = values.size();
  double best_cost = level_cost(values);
  std::size_t best = 0;
  for (std::size_t k = 1; k < n; ++k) {
    const double cost = level_cost(values.first(k)) + level_cost(values.subspan(k));
    // A relative margin, so that rounding alone does not choose between equal fits.
    if (cost < best_cost * (1 - 1e-12)) best = k, best_cost = cost;
  }
  return best;
}

// What a segment's search found: a change at `at`, nothing, or a step too near one end to be a
// change yet, so that only the values on its long side (from `from`, `size` of them) are searched
// again. A level that recent has not lasted long enough, and must not hide older changes.
struct Split {
  enum { none, change, trim } kind = none;
  std::size_t at = 0, from = 0, size = 0;  // within the segment
  double p_value = 1;                      // adjusted
};

// The likeliest split is a change when it leaves `min_segment` values on each side, moves the
// median by more than the minimum effect, and its exact Mann-Whitney p-value stays below the
// significance once multiplied by `candidates`, the number of splits it was chosen from
// (Bonferroni).
Split find_split(Values segment, std::size_t candidates, const ChangePointOptions& options) {
  const std::size_t n = segment.size(), m = std::max<std::size_t>(options.min_segment, 1);
  if (n < 2 * m) return {};
  const std::size_t at = likeliest_split(segment);
  if (at == 0) return {};
  if (at < m) return {Split::trim, 0, at, n - at};
  if (at > n - m) return {Split::trim, 0, 0, at};
  const Values before = segment.first(at), after = segment.subspan(at);
  const double median_before = median(before);
  if (median_before == 0) return {};  // no relative change to speak of
  if (!(std::abs(median(after) / median_before - 1) > options.min_effect)) return {};
  const double p = mann_whitney_p({before.begin(), before.end()}, {after.begin(), after.end()});
  const double adjusted = std::min(1.0, p * static_cast<double>(candidates));
  if (!(adjusted < options.significance)) return {};
  return {Split::change, at, 0, 0, adjusted};
}

std::size_t candidate_splits(std::size_t n, const ChangePointOptions& options) {
  const std::size_t m = std::max<std::size_t>(options.min_segment, 1);
  return n < 2 * m ? 0 : n - 2 * m + 1;
}

// Binary segmentation: a change found in [first, first + size) splits it in two, and each side is
// searched again. A trimmed segment is searched with the candidate count of the segment it was
// cut from, as its splits are among that segment's.
void segment_changes(Values series, std::size_t first, std::size_t size, std::size_t candidates,
                     const ChangePointOptions& options, std::vector<ChangePoint>& found) {
  const Split split = find_split(series.subspan(first, size), candidates, options);
  if (split.kind == Split::trim) {
    segment_changes(series, first + split.from, split.size, candidates, options, found);
  } else if (split.kind == Split::change) {
    ChangePoint change;
    change.first_after = first + split.at;
    change.p_value = split.p_value;
    found.push_back(change);
    const std::size_t after = size - split.at;
    segment_changes(series, first, split.at, candidate_splits(split.at, options), options, found);
    segment_changes(series, first + split.at, after, candidate_splits(after, options), options,
                    found);
  }
}

}  // namespace

std::vector<ChangePoint> change_points(std::span<const double> series,
                                       const ChangePointOptions& options) {
  std::vector<ChangePoint> found;
  segment_changes(series, 0, series.size(), candidate_splits(series.size(), options), options,
                  found);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first_after < b.first_after; });
  // The medians are those of the final segments, between neighbouring changes.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::size_t from = i == 0 ? 0 : found[i - 1].first_after;
    const std::size_t to = i + 1 == found.size() ? series.size() : found[i + 1].first_after;
    const std::size_t at = found[i].first_after;
    found[i].median_before = median(series.subspan(from, at - from));
    found[i].median_after = median(series.subspan(at, to - at));
    const double before = found[i].median_before;
    found[i].relative_change = before == 0 ? 0 : found[i].median_after / before - 1;
  }
  return found;
}

}  // namespace benchreport
