#include "comparison.h"

#include <cmath>
#include <numeric>
#include <tuple>

#include "mann_whitney.h"
#include "run_groups.h"
#include "run_statistics.h"

namespace benchreport {

std::string_view verdict_text(Verdict v) {
  switch (v) {
    case Verdict::no_finite_values:
      return "no finite values to compare";
    case Verdict::too_few_runs:
      return "too few runs to decide";
    case Verdict::no_significant_difference:
      return "no significant difference";
    case Verdict::a_better:
      return "A is better";
    case Verdict::b_better:
      return "B is better";
  }
  return "";
}

namespace {

void require_partners(const std::vector<Group>& groups_a, const std::vector<Group>& groups_b) {
  const auto names = [](const std::vector<Group>& groups) {
    std::string s;
    for (const Group& g : groups) s += (s.empty() ? "" : ", ") + group_name(g.program, g.ranks);
    return s;
  };
  for (const auto& [side, groups, others] :
       {std::tuple{"A", &groups_a, &groups_b}, std::tuple{"B", &groups_b, &groups_a}})
    for (const Group& g : *groups)
      if (!partner_of(g, *others))
        throw UnmatchedRunsError(
            std::string("compare: ") + side + "'s runs of " + group_name(g.program, g.ranks) +
            " have no partner on the other side (A holds " + names(groups_a) + "; B holds " +
            names(groups_b) + "): only runs of one program with equal rank counts compare");
}

double mean(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The side that is higher, by the median, by the mean when the medians are equal; before the
// p-values are adjusted, the verdict a significant test would give.
Verdict direction(const Values& a, const Values& b, double median_a, double median_b) {
  if (a.finite.empty() || b.finite.empty()) return Verdict::no_finite_values;
  if (median_b != median_a) return median_b > median_a ? Verdict::b_better : Verdict::a_better;
  return mean(b.finite) > mean(a.finite) ? Verdict::b_better : Verdict::a_better;
}

// The row of a series both sides have; its test holds the unadjusted p until the comparison's
// tests are all known.
ComparisonRow row_of(const Series& s, const Values& a, const Values& b) {
  const bool finite = !a.finite.empty() && !b.finite.empty();
  ComparisonRow row{s.name,          NAN,          NAN,          NAN,         a.finite.size(),
                    b.finite.size(), a.not_finite, b.not_finite, std::nullopt};
  if (finite) {
    row.median_a = median(a.finite);
    row.median_b = median(b.finite);
  }
  row.ratio = row.median_b / row.median_a;
  if (s.tested) {
    const double p = mann_whitney_p(a.finite, b.finite);
    row.test = RankSumTest{p, p, direction(a, b, row.median_a, row.median_b)};
  }
  return row;
}

ComparedGroups pair_of(const Group& a, const Group& b) {
  ComparedGroups pair{a.program, a.ranks, a.files.size(), b.files.size(), {}, {}};
  pair.set_ups = compare_set_ups(a.files, b.files);
  for (const WorkloadFigures* kind : workload_kinds(a.files)) {
    ComparedWorkload w{kind->title, kind->unit, kind->printed_unit, kind->printed_scale, {}};
    for (const Series& s : all_series) {
      const Values va = values_of(a.files, kind->title, s), vb = values_of(b.files, kind->title, s);
      if (va.runs() == 0 || vb.runs() == 0) continue;
      w.rows.push_back(row_of(s, va, vb));
    }
    if (!w.rows.empty()) pair.workloads.push_back(std::move(w));
  }
  return pair;
}

// Holm's adjustment over every test, and the verdicts that it and the number of tests decide.
void settle_tests(Comparison& c) {
  std::vector<std::pair<const ComparisonRow*, RankSumTest*>> tests;
  for (ComparedGroups& pair : c.pairs)
    for (ComparedWorkload& w : pair.workloads)
      for (ComparisonRow& row : w.rows)
        if (row.test) tests.emplace_back(&row, &*row.test);
  c.tests = tests.size();
  std::vector<double> p;
  for (const auto& [row, test] : tests) p.push_back(test->p);
  const std::vector<double> adjusted = holm(p);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const auto& [row, test] = tests[i];
    test->adjusted_p = adjusted[i];
    if (test->verdict == Verdict::no_finite_values) continue;
    const double best_p =
        smallest_p(static_cast<int>(row->finite_a), static_cast<int>(row->finite_b));
    if (static_cast<double>(c.tests) * best_p >= significance)
      test->verdict = Verdict::too_few_runs;
    else if (!(test->adjusted_p < significance))
      test->verdict = Verdict::no_significant_difference;
  }
}

}  // namespace

Comparison compare_runs(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b) {
  const std::vector<Group> groups_a = groups_of(a), groups_b = groups_of(b);
  require_partners(groups_a, groups_b);
  Comparison c;
  for (const Group& g : groups_a) c.pairs.push_back(pair_of(g, *partner_of(g, groups_b)));
  settle_tests(c);
  return c;
}

}  // namespace benchreport
