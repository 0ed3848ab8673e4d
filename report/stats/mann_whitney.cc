#include "mann_whitney.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace benchreport {

namespace {

constexpr std::size_t largest_exact_side = 50;

// Twice each value's mid-rank in the pooled sample, so that every rank is an integer.
std::vector<long> doubled_mid_ranks(const std::vector<double>& pooled, double& tie_term) {
  std::vector<std::size_t> order(pooled.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](auto i, auto j) { return pooled[i] < pooled[j]; });
  std::vector<long> ranks(pooled.size());
  tie_term = 0;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && pooled[order[j + 1]] == pooled[order[i]]) ++j;
    const long doubled = static_cast<long>(i + 1 + j + 1);  // (first + last rank), both from 1
    for (std::size_t k = i; k <= j; ++k) ranks[order[k]] = doubled;
    const double t = static_cast<double>(j - i + 1);
    tie_term += t * t * t - t;
    i = j + 1;
  }
  return ranks;
}

}  // namespace

double smallest_p(int n, int m) {
  double combinations = 1;
  for (int i = 1; i <= n; ++i) combinations = combinations * (m + i) / i;
  return std::min(1.0, 2 / combinations);
}

double mann_whitney_p(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size(), m = b.size(), total = n + m;
  if (n == 0 || m == 0) return 1;
  std::vector<double> pooled(a);
  pooled.insert(pooled.end(), b.begin(), b.end());
  double tie_term = 0;
  const std::vector<long> ranks = doubled_mid_ranks(pooled, tie_term);
  long observed = 0;
  for (std::size_t i = 0; i < n; ++i) observed += ranks[i];
  const double expected = static_cast<double>(n) * static_cast<double>(total + 1);  // doubled
  const double distance = std::abs(static_cast<double>(observed) - expected);

  if (n <= largest_exact_side && m <= largest_exact_side) {
    // ways[k][s]: the subsets of k pooled values whose doubled ranks sum to s.
    const long most = std::accumulate(ranks.begin(), ranks.end(), 0L);
    std::vector<std::vector<double>> ways(n + 1, std::vector<double>(most + 1, 0.0));
    ways[0][0] = 1;
    long reached = 0;
    std::size_t seen = 0;
    for (const long r : ranks) {
      reached += r, ++seen;
      // Only subsets no larger than the values seen, and that the values left can still fill to
      // n: the others stay zero or never reach ways[n], so skipping them changes no sum.
      const std::size_t fewest = seen + n > total ? seen + n - total : 1;
      for (std::size_t k = std::min(n, seen); k >= fewest; --k)
        for (long s = reached; s >= r; --s) ways[k][s] += ways[k - 1][s - r];
    }
    double all = 0, as_far = 0;
    for (long s = 0; s <= most; ++s) {
      all += ways[n][s];
      // Doubled ranks are integers: a half-unit margin separates "as far" from "nearer".
      if (std::abs(static_cast<double>(s) - expected) >= distance - 0.5) as_far += ways[n][s];
    }
    return std::min(1.0, as_far / all);
  }

  const double dn = static_cast<double>(n), dm = static_cast<double>(m),
               dt = static_cast<double>(total);
  const double variance = dn * dm / 12 * ((dt + 1) - tie_term / (dt * (dt - 1)));
  if (variance <= 0) return 1;
  const double u_distance = distance / 2;  // back from doubled ranks
  const double z = std::max(0.0, u_distance - 0.5) / std::sqrt(variance);
  return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

std::size_t interval_rank(std::size_t n, std::size_t m) {
  if (n == 0 || m == 0) return 0;
  constexpr double tail = 0.025;  // each side of a two-sided 95 %
  if (n > largest_exact_side || m > largest_exact_side) {
    const double nm = static_cast<double>(n) * static_cast<double>(m);
    const double sigma = std::sqrt(nm * static_cast<double>(n + m + 1) / 12);
    constexpr double z = 1.959963984540054;  // the normal's 97.5 % quantile
    return static_cast<std::size_t>(std::max(0.0, std::floor(nm / 2 + 0.5 - z * sigma)));
  }
  // ways[k][u]: the subsets of k of the first values of the pooled ranks 1..n+m whose rank sum
  // less k(k+1)/2 is u, counted only up to the middle of U's range, where the tail ends.
  const std::size_t most = n * m / 2;
  std::vector<std::vector<double>> ways(n + 1, std::vector<double>(most + 1, 0.0));
  ways[0][0] = 1;
  for (std::size_t rank = 1; rank <= n + m; ++rank)
    for (std::size_t k = std::min(n, rank); k >= 1; --k) {
      // Taking this rank as the k-th of A adds rank - k values of B below it.
      const std::size_t below = rank - k;
      for (std::size_t u = most + 1; u-- > below;) ways[k][u] += ways[k - 1][u - below];
    }
  double all = 1;
  for (std::size_t i = 1; i <= n; ++i)
    all = all * static_cast<double>(m + i) / static_cast<double>(i);
  double lower = 0;
  std::size_t k = 0;
  for (std::size_t u = 0; u <= most; ++u) {
    lower += ways[n][u];
    if (lower > tail * all * (1 + 1e-12)) break;
    k = u + 1;
  }
  return k;
}

ShiftEstimate shift_estimate(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || b.empty()) return {NAN, std::nullopt, std::nullopt};
  std::vector<double> d;
  d.reserve(a.size() * b.size());
  for (const double x : a)
    for (const double y : b) d.push_back(y - x);
  const auto nth = [&](std::size_t i) {  // the (i + 1)-th smallest
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(i), d.end());
    return d[i];
  };
  const std::size_t count = d.size();
  ShiftEstimate s;
  s.estimate = count % 2 ? nth(count / 2) : (nth(count / 2 - 1) + nth(count / 2)) / 2;
  if (const std::size_t k = interval_rank(a.size(), b.size()); k > 0) {
    s.low = nth(k - 1);
    s.high = nth(count - k);
  }
  return s;
}

std::vector<double> holm(const std::vector<double>& p) {
  std::vector<std::size_t> order(p.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](auto i, auto j) { return p[i] < p[j]; });
  std::vector<double> adjusted(p.size());
  double running = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const double factor = static_cast<double>(order.size() - k);
    running = std::max(running, std::min(1.0, factor * p[order[k]]));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

}  // namespace benchreport
