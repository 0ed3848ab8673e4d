// The Mann-Whitney U test and Holm's adjustment: what compare decides a difference with.
#pragma once

#include <vector>

namespace benchreport {

// The two-sided p-value of the Mann-Whitney U test of a against b; ties take mid-ranks. Exact
// (the permutation distribution, ties included) up to 50 values a side, beyond that the normal
// approximation with tie and continuity corrections.
double mann_whitney_p(const std::vector<double>& a, const std::vector<double>& b);

// The smallest two-sided p that any outcome with n and m values can have: 2 / C(n + m, n).
double smallest_p(int n, int m);

// Holm's step-down adjustment of p-values tested together, in their order.
std::vector<double> holm(const std::vector<double>& p);

}  // namespace benchreport
