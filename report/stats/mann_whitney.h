// The Mann-Whitney U test and Holm's adjustment: what compare decides a difference with.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace benchreport {

// The two-sided p-value of the Mann-Whitney U test of a against b; ties take mid-ranks. Exact
// (the permutation distribution, ties included) up to 50 values a side, beyond that the normal
// approximation with tie and continuity corrections.
double mann_whitney_p(const std::vector<double>& a, const std::vector<double>& b);

// The smallest two-sided p that any outcome with n and m values can have: 2 / C(n + m, n).
double smallest_p(int n, int m);

// The rank k of the 95 % distribution-free interval of a shift between n and m values (Moses'):
// the k-th smallest and the k-th largest of the n * m pairwise differences bound it. k - 1 is the
// largest U whose lower tail holds at most 2.5 %: from U's exact distribution (without ties) up to
// 50 values a side, from its normal approximation with continuity correction beyond, as the test
// has it. 0 when even U = 0 is likelier than that: too few values for an interval.
std::size_t interval_rank(std::size_t n, std::size_t m);

// The shift of b against a: the Hodges-Lehmann estimate, the median of the differences b_j - a_i,
// and the 95 % interval of interval_rank, none when it is 0. NaN for an empty side.
struct ShiftEstimate {
  double estimate = 0;
  std::optional<double> low, high;
};
ShiftEstimate shift_estimate(const std::vector<double>& a, const std::vector<double>& b);

// Holm's step-down adjustment of p-values tested together, in their order.
std::vector<double> holm(const std::vector<double>& p);

}  // namespace benchreport
