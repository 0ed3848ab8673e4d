// B against A, or several sides against the first (the baseline) or each pair of them: each group
// of runs of A (one program, one rank count) against B's group of the same program and rank count,
// per workload and series, with a Mann-Whitney U test of the single-phase and overall rates,
// Holm-adjusted over the tests of one program (two programs are two families: neither needs more
// runs for the other's tests). Across rank counts only rank 0's single phase and the mean per
// worker compare, and are tested.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result_file.h"
#include "setup_comparison.h"
#include "side_names.h"

namespace benchreport {

// Runs that have no partner of their program on the other side of compare.
class UnmatchedRunsError : public InputError {
 public:
  using InputError::InputError;
};

// The significance level of compare, after Holm's adjustment.
inline constexpr double significance = 0.05;

// What a test decides, first match: a side without a finite value; too few runs for any
// outcome to reach significance after Holm over its program's tests; an adjusted p not below
// significance;
// else the side of the higher median (of the higher mean when the medians are equal).
enum class Verdict {
  no_finite_values,
  too_few_runs,
  no_significant_difference,
  a_better,
  b_better
};

// The verdict as JSON words it: "B is better", "too few runs to decide".
std::string_view verdict_text(Verdict v);
// The verdict with the sides' names: "mpich is better".
std::string verdict_text(Verdict v, const SideNames& names);

// The Mann-Whitney U test of one row, and the ratio B/A it estimates: the Hodges-Lehmann estimate
// on the rates' logarithms with its 95 % distribution-free interval, none when the runs are too
// few for one. NaN when a side has no finite value or a rate is not above 0.
struct RankSumTest {
  double p = 1;           // two-sided, of this test alone
  double adjusted_p = 1;  // Holm's, over the tests of its program
  Verdict verdict = Verdict::no_finite_values;
  double ratio_estimate = 0;
  std::optional<double> ratio_low, ratio_high;
};

// One series of one workload on both sides. The medians are of the finite values and NaN
// when either side has none; ratio is median_b / median_a.
struct ComparisonRow {
  std::string series;  // "single phase", "overall" or "mean"; across rank counts no overall
  double median_a = 0, median_b = 0, ratio = 0;
  std::size_t finite_a = 0, finite_b = 0, not_finite_a = 0, not_finite_b = 0;
  std::optional<RankSumTest> test;  // single phase and overall; across rank counts the mean
  bool regression = false;          // marked by check_regressions
};

// One workload of A's group against the same workload of B's, its name and units as A's
// first run with it gives them.
struct ComparedWorkload {
  std::string title, unit, printed_unit;
  double printed_scale = 1;         // a rate divided by it is the number as the files print it
  std::vector<ComparisonRow> rows;  // only the series both sides have; never empty
  // The series too few runs to decide, in the rows' order, and the fewest runs with a finite
  // value that each side has among them.
  std::vector<std::string> undecided = {};
  std::size_t undecided_runs_a = 0, undecided_runs_b = 0;
};

// A's group of one program and rank count against B's of that program, at the same rank count or
// across rank counts; runs_a and runs_b count the files.
struct ComparedGroups {
  std::string program;
  int ranks_a = 0, ranks_b = 0;
  bool across_ranks() const { return ranks_a != ranks_b; }
  std::size_t runs_a = 0, runs_b = 0;
  std::vector<ComparedWorkload> workloads;  // A's, in the order of its first file with each
  std::optional<SetUpComparison> set_ups;   // when a run of either group has a record
  // Holm's family: the tests of this program over all its pairs, and the runs a side that a
  // verdict among them needs at the least.
  std::size_t tests = 0, runs_needed = 0;
  // Which of the comparison's sides are A and B here.
  std::size_t side_a = 0, side_b = 1;
  // The geometric mean over workloads of the ratio estimates of one series ("overall", across
  // rank counts "mean"), and the workloads it covers: those whose row has a finite estimate.
  std::string mean_series = {};
  double geometric_mean = NAN;
  std::size_t mean_workloads = 0;
};

// The whole comparison, the tests of each program adjusted together.
struct Comparison {
  SideNames names;                 // the first pair's
  std::vector<std::string> sides;  // every side's name, the baseline first
  std::size_t tests = 0;           // the rows with a test, over all pairs and programs
  // In the order of A's groups, each with its partners in the order of B's groups. A group pairs
  // with the other side's group of its program and rank count, else with the other side's only
  // group of its program.
  std::vector<ComparedGroups> pairs;
  // With a regression check (--fail-on-regression): the smallest loss that counts, a fraction
  // of A's median.
  std::optional<double> min_effect;
  std::size_t regressions() const;  // the rows marked as regressions
  // The rows against the baseline too few runs to decide: those a regression check judges.
  std::size_t undecided() const;
  bool many_sides() const { return sides.size() > 2; }
  SideNames names_of(const ComparedGroups& pair) const {
    return {sides[pair.side_a], sides[pair.side_b]};
  }
};

// The fewest runs a side with which one of `tests` verdicts adjusted by Holm can be significant.
std::size_t runs_needed(std::size_t tests);

// Throws UnmatchedRunsError when a group of either side has no partner.
Comparison compare_runs(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b,
                        const SideNames& names = {});

// Each later side against the first, or with all_pairs each side against each later one; names
// one a side. Holm adjusts the tests of one program over every pair of sides together. Throws
// UnmatchedRunsError when a group of a side has no partner in a pair of sides.
Comparison compare_sides(const std::vector<std::vector<ResultFile>>& sides,
                         const std::vector<std::string>& names, bool all_pairs = false);

// A regression fails a CI job: a row against the baseline whose verdict (after Holm) is that the
// baseline is better and whose loss, 1 - B/A of the medians, is larger than min_effect. Marks
// each such row.
void check_regressions(Comparison& comparison, double min_effect);

}  // namespace benchreport
