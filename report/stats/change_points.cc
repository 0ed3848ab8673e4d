#include "change_points.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <queue>
#include <utility>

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

// The level cost of values as they come in: with the lower half in a max-heap and the upper half
// in a min-heap, it is the upper half's sum less the lower half's, plus the median itself when
// the count is odd. log n a value.
class RunningCost {
 public:
  void add(double v) {
    if (lower_.empty() || v <= lower_.top()) {
      lower_.push(v), lower_sum_ += v;
    } else {
      upper_.push(v), upper_sum_ += v;
    }
    if (lower_.size() > upper_.size() + 1) {
      const double moved = lower_.top();
      lower_.pop(), lower_sum_ -= moved, upper_.push(moved), upper_sum_ += moved;
    } else if (upper_.size() > lower_.size()) {
      const double moved = upper_.top();
      upper_.pop(), upper_sum_ -= moved, lower_.push(moved), lower_sum_ += moved;
    }
  }
  double cost() const {
    const double middle = lower_.size() > upper_.size() ? lower_.top() : 0;
    return std::max(0.0, upper_sum_ - lower_sum_ + middle);
  }

 private:
  std::priority_queue<double> lower_;
  std::priority_queue<double, std::vector<double>, std::greater<>> upper_;
  double lower_sum_ = 0, upper_sum_ = 0;
};

// The level cost of each first k of `values`, k from 0 to n.
template <typename Iterator>
std::vector<double> prefix_costs(Iterator begin, Iterator end) {
  RunningCost running;
  std::vector<double> costs{0};
  for (; begin != end; ++begin) running.add(*begin), costs.push_back(running.cost());
  return costs;
}

// A margin, so that rounding alone does not choose between equal fits.
double rounding_margin(Values values) {
  double scale = 0;
  for (const double v : values) scale += std::abs(v);
  return 1e-12 * scale;
}

// Where a step is likeliest: the split (1 to n - 1 values before it) that leaves the smallest
// total level cost of its two sides. Every split takes part, however short its sides, so that a
// level which has lasted only a few runs wins at its true start instead of being moved inward to
// the nearest allowed split. 0 when no split fits better than one level (all values equal).
std::size_t likeliest_split(Values values) {
  const std::size_t n = values.size();
  const std::vector<double> before = prefix_costs(values.begin(), values.end());
  const std::vector<double> after = prefix_costs(values.rbegin(), values.rend());  // last k
  const double margin = rounding_margin(values);
  double best_cost = level_cost(values);
  std::size_t best = 0;
  for (std::size_t k = 1; k < n; ++k) {
    const double cost = before[k] + after[n - k];
    if (cost < best_cost - margin) best = k, best_cost = cost;
  }
  return best;
}

// Segments up to this long are also searched for a level that left and came back (two changes at
// once), which a single split finds only when the level lasted longer than the rest. The search
// tries every pair of splits, n^2 log n; a longer segment's pieces are searched once it is split.
constexpr std::size_t longest_interval_search = 500;

// The pair of splits (a, b), each of the three pieces at least `m` long, whose middle piece and
// the rest fit best with a level each. {0, 0} when the segment is too short.
std::pair<std::size_t, std::size_t> likeliest_interval(Values values, std::size_t m) {
  const std::size_t n = values.size();
  const double margin = rounding_margin(values);
  std::pair<std::size_t, std::size_t> best{0, 0};
  double best_cost = 0;
  for (std::size_t a = m; a + 2 * m <= n; ++a) {
    const std::vector<double> middle = prefix_costs(values.begin() + a, values.end());
    // The rest, [0, a) and [b, n), gains values[b] as b comes down from n - m.
    RunningCost rest;
    for (std::size_t i = 0; i < a; ++i) rest.add(values[i]);
    for (std::size_t i = n - m; i < n; ++i) rest.add(values[i]);
    for (std::size_t b = n - m; b >= a + m; --b) {
      const double cost = middle[b - a] + rest.cost();
      if (best.first == 0 || cost < best_cost - margin) best = {a, b}, best_cost = cost;
      rest.add(values[b - 1]);
    }
  }
  return best;
}

// What a p-value is multiplied by, for a single split or a pair of splits chosen in a segment of
// n values: weighted Bonferroni over the places tried. The single splits share 4/5 of the
// significance (all of it where pairs are not searched), the pairs the rest, so that pairs cost
// the more common single step little of its power.
struct Factors {
  double split = 0, interval = 0;
};

Factors factors(std::size_t n, std::size_t m) {
  const double splits = n < 2 * m ? 0 : static_cast<double>(n - 2 * m + 1);
  if (n < 3 * m || n > longest_interval_search) return {splits, 0};
  const double first_splits = static_cast<double>(n - 3 * m + 1);  // of a pair
  constexpr double pairs_share = 0.2;
  return {splits / (1 - pairs_share), first_splits * (first_splits + 1) / 2 / pairs_share};
}

// Whether `inside` is at another level than `outside`: its median differs by more than the
// minimum effect, and the exact Mann-Whitney p-value, multiplied by `factor`, stays below the
// significance. `p` is that adjusted value.
bool differs(Values inside, const std::vector<double>& outside, double factor,
             const ChangePointOptions& options, double& p) {
  const double level = median(outside);
  if (level == 0) return false;  // no relative change to speak of
  if (!(std::abs(median(inside) / level - 1) > options.min_effect)) return false;
  p = std::min(1.0, mann_whitney_p({inside.begin(), inside.end()}, outside) * factor);
  return p < options.significance;
}

// What a segment's search found: changes at `at` (and at `end` too when it is not 0), nothing,
// or a step too near one end to be a change yet, so that only the values on its long side (from
// `from`, `size` of them) are searched again: a level that recent has not lasted long enough, and
// must not hide older changes.
struct Split {
  enum { none, change, trim } kind = none;
  std::size_t at = 0, end = 0, from = 0, size = 0;  // within the segment
  double p_value = 1;                               // adjusted
};

// The likeliest single split is tested first, unless it leaves fewer than `min_segment` values
// on a side; when it is no change, the likeliest pair of splits is.
Split find_split(Values segment, Factors tried, const ChangePointOptions& options) {
  const std::size_t n = segment.size(), m = std::max<std::size_t>(options.min_segment, 1);
  if (n < 2 * m) return {};
  const std::size_t at = likeliest_split(segment);
  if (at == 0) return {};
  if (at < m) return {.kind = Split::trim, .from = at, .size = n - at};
  if (at > n - m) return {.kind = Split::trim, .from = 0, .size = at};
  double p = 1;
  const Values before = segment.first(at);
  if (differs(segment.subspan(at), {before.begin(), before.end()}, tried.split, options, p))
    return {.kind = Split::change, .at = at, .p_value = p};
  if (tried.interval == 0 || n < 3 * m) return {};
  const auto [a, b] = likeliest_interval(segment, m);
  std::vector<double> rest(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(a));
  rest.insert(rest.end(), segment.begin() + static_cast<std::ptrdiff_t>(b), segment.end());
  if (differs(segment.subspan(a, b - a), rest, tried.interval, options, p))
    return {.kind = Split::change, .at = a, .end = b, .p_value = p};
  return {};
}

// Binary segmentation: the changes found in [first, first + size) split it, and each piece is
// searched again. A trimmed segment keeps the factors of the segment it was cut from, as its
// splits are among that segment's.
void segment_changes(Values series, std::size_t first, std::size_t size, Factors tried,
                     const ChangePointOptions& options, std::vector<ChangePoint>& found) {
  const std::size_t m = std::max<std::size_t>(options.min_segment, 1);
  const Split split = find_split(series.subspan(first, size), tried, options);
  if (split.kind == Split::trim) {
    segment_changes(series, first + split.from, split.size, tried, options, found);
    return;
  }
  if (split.kind == Split::none) return;
  std::vector<std::size_t> bounds{0, split.at};
  if (split.end != 0) bounds.push_back(split.end);
  bounds.push_back(size);
  for (std::size_t i = 1; i + 1 < bounds.size(); ++i) {
    ChangePoint change;
    change.first_after = first + bounds[i];
    change.p_value = split.p_value;
    found.push_back(change);
  }
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::size_t piece = bounds[i + 1] - bounds[i];
    segment_changes(series, first + bounds[i], piece, factors(piece, m), options, found);
  }
}

}  // namespace

std::optional<std::size_t> shortest_changing_series(const ChangePointOptions& options) {
  const std::size_t m = std::max<std::size_t>(options.min_segment, 1);
  // The smallest p that k values against the other n - k can have: the most extreme ranks, one
  // arrangement of C(n, k); the opposite one is as far when k = n - k, or when no value is tied.
  const auto smallest = [](std::size_t n, std::size_t k) {
    double combinations = 1;
    for (std::size_t i = 1; i <= k; ++i)
      combinations = combinations * static_cast<double>(n - k + i) / static_cast<double>(i);
    return (2 * k == n ? 2 : 1) / combinations;
  };
  // The nearer k is to half, the smaller that p: so k as near half as may be, and one below it,
  // whose sides are unequal, are the best hopes.
  const auto can_reach = [&](std::size_t n, std::size_t k, std::size_t fewest, double factor) {
    for (const std::size_t tried : {k, k - 1})
      if (tried >= fewest && tried <= k && smallest(n, tried) * factor < options.significance)
        return true;
    return false;
  };
  if (!(options.significance > 0)) return std::nullopt;
  for (std::size_t n = 2 * m; n <= 10'000; ++n) {
    const Factors tried = factors(n, m);
    if (can_reach(n, n / 2, m, tried.split)) return n;
    if (tried.interval > 0 && can_reach(n, std::min(n / 2, n - 2 * m), m, tried.interval)) return n;
  }
  return std::nullopt;
}

std::vector<ChangePoint> change_points(std::span<const double> series,
                                       const ChangePointOptions& options) {
  std::vector<ChangePoint> found;
  const std::size_t m = std::max<std::size_t>(options.min_segment, 1);
  segment_changes(series, 0, series.size(), factors(series.size(), m), options, found);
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
