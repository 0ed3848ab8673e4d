#include "comparison.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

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

std::string verdict_text(Verdict v, const SideNames& names) {
  if (v == Verdict::a_better) return names.a + " is better";
  if (v == Verdict::b_better) return names.b + " is better";
  return std::string(verdict_text(v));
}

namespace {

// The groups of the other side that a group pairs with: the one of its program and rank count,
// else, when the other side holds just one group of its program, that one.
std::vector<const Group*> partners_of(const Group& g, const std::vector<Group>& others) {
  if (const Group* same = partner_of(g, others)) return {same};
  std::vector<const Group*> of_program;
  for (const Group& o : others)
    if (o.program == g.program) of_program.push_back(&o);
  if (of_program.size() != 1) return {};
  return of_program;
}

// Every pair, in the order of A's groups and then of B's: each group's partners, either way.
std::vector<std::pair<const Group*, const Group*>> pairs_of(const std::vector<Group>& groups_a,
                                                            const std::vector<Group>& groups_b) {
  std::vector<std::pair<const Group*, const Group*>> pairs;
  for (const Group& a : groups_a)
    for (const Group& b : groups_b) {
      const auto a_partners = partners_of(a, groups_b), b_partners = partners_of(b, groups_a);
      if (std::find(a_partners.begin(), a_partners.end(), &b) != a_partners.end() ||
          std::find(b_partners.begin(), b_partners.end(), &a) != b_partners.end())
        pairs.emplace_back(&a, &b);
    }
  return pairs;
}

void require_partners(const std::vector<Group>& groups_a, const std::vector<Group>& groups_b,
                      const std::vector<std::pair<const Group*, const Group*>>& pairs,
                      const SideNames& names) {
  const auto list = [](const std::vector<Group>& groups) {
    std::string s;
    for (const Group& g : groups) s += (s.empty() ? "" : ", ") + group_name(g.program, g.ranks);
    return s;
  };
  for (const auto& [side, groups] :
       {std::pair{&names.a, &groups_a}, std::pair{&names.b, &groups_b}})
    for (const Group& g : *groups)
      if (std::none_of(pairs.begin(), pairs.end(),
                       [&](const auto& p) { return p.first == &g || p.second == &g; }))
        throw UnmatchedRunsError(
            "compare: " + *side + "'s runs of " + group_name(g.program, g.ranks) +
            " have no partner on the other side (" + names.a + " holds " + list(groups_a) + "; " +
            names.b + " holds " + list(groups_b) +
            "): runs of one program compare at equal rank counts, or across rank counts with the "
            "other side's only rank count of that program");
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

// B/A from the shift of the rates' logarithms, where every rate is above 0.
void estimate_ratio(const std::vector<double>& a, const std::vector<double>& b, RankSumTest& t) {
  const auto logs = [](const std::vector<double>& v, std::vector<double>& out) {
    for (const double x : v) {
      if (!(x > 0)) return false;
      out.push_back(std::log(x));
    }
    return !out.empty();
  };
  std::vector<double> log_a, log_b;
  if (!logs(a, log_a) || !logs(b, log_b)) return;
  const ShiftEstimate s = shift_estimate(log_a, log_b);
  t.ratio_estimate = std::exp(s.estimate);
  if (s.low) t.ratio_low = std::exp(*s.low);
  if (s.high) t.ratio_high = std::exp(*s.high);
}

// The row of a series both sides have; its test holds the unadjusted p until the comparison's
// tests are all known.
ComparisonRow row_of(const Series& s, bool tested, const Values& a, const Values& b) {
  const bool finite = !a.finite.empty() && !b.finite.empty();
  ComparisonRow row{.series = s.name,
                    .median_a = NAN,
                    .median_b = NAN,
                    .ratio = NAN,
                    .finite_a = a.finite.size(),
                    .finite_b = b.finite.size(),
                    .not_finite_a = a.not_finite,
                    .not_finite_b = b.not_finite,
                    .test = std::nullopt};
  if (finite) {
    row.median_a = median(a.finite);
    row.median_b = median(b.finite);
  }
  row.ratio = row.median_b / row.median_a;
  if (tested) {
    const double p = mann_whitney_p(a.finite, b.finite);
    row.test = RankSumTest{.p = p,
                           .adjusted_p = p,
                           .verdict = direction(a, b, row.median_a, row.median_b),
                           .ratio_estimate = NAN,
                           .ratio_low = {},
                           .ratio_high = {}};
    estimate_ratio(a.finite, b.finite, *row.test);
  }
  return row;
}

// Across rank counts the overall rate grows with the workers and is left out; the mean per
// worker no longer repeats it, and is tested.
bool shown(const Series& s, bool across_ranks) {
  return !across_ranks || std::string_view(s.name) != "overall";
}
bool tested(const Series& s, bool across_ranks) { return across_ranks || s.tested; }

ComparedGroups pair_of(const Group& a, const Group& b) {
  ComparedGroups pair{.program = a.program,
                      .ranks_a = a.ranks,
                      .ranks_b = b.ranks,
                      .runs_a = a.files.size(),
                      .runs_b = b.files.size(),
                      .workloads = {},
                      .set_ups = {}};
  pair.set_ups = compare_set_ups(a.files, b.files);
  const bool across = pair.across_ranks();
  for (const WorkloadFigures* kind : workload_kinds(a.files)) {
    ComparedWorkload w{.title = kind->title,
                       .unit = kind->unit,
                       .printed_unit = kind->printed_unit,
                       .printed_scale = kind->printed_scale,
                       .rows = {}};
    for (const Series& s : all_series) {
      if (!shown(s, across)) continue;
      const Values va = values_of(a.files, kind->title, s), vb = values_of(b.files, kind->title, s);
      if (va.runs() == 0 || vb.runs() == 0) continue;
      w.rows.push_back(row_of(s, tested(s, across), va, vb));
    }
    if (!w.rows.empty()) pair.workloads.push_back(std::move(w));
  }
  return pair;
}

// The geometric mean of one series' ratio estimates over the pair's workloads: a run counts once
// in each, so no workload weighs more for holding more series.
void geometric_mean(ComparedGroups& pair) {
  pair.mean_series = pair.across_ranks() ? "mean" : "overall";
  double logs = 0;
  for (const ComparedWorkload& w : pair.workloads)
    for (const ComparisonRow& row : w.rows)
      if (row.series == pair.mean_series && row.test && std::isfinite(row.test->ratio_estimate) &&
          row.test->ratio_estimate > 0) {
        logs += std::log(row.test->ratio_estimate);
        ++pair.mean_workloads;
      }
  if (pair.mean_workloads)
    pair.geometric_mean = std::exp(logs / static_cast<double>(pair.mean_workloads));
}

// The workload's series too few runs to decide, and the fewest runs a side has among them.
void note_undecided(ComparedWorkload& w) {
  for (const ComparisonRow& row : w.rows) {
    if (!row.test || row.test->verdict != Verdict::too_few_runs) continue;
    const bool first = w.undecided.empty();
    w.undecided_runs_a = first ? row.finite_a : std::min(w.undecided_runs_a, row.finite_a);
    w.undecided_runs_b = first ? row.finite_b : std::min(w.undecided_runs_b, row.finite_b);
    w.undecided.push_back(row.series);
  }
}

// Holm's adjustment over the tests of one program, and the verdicts that it and the number of
// its tests decide.
void settle_family(Comparison& c, const std::string& program) {
  std::vector<std::pair<const ComparisonRow*, RankSumTest*>> tests;
  for (ComparedGroups& pair : c.pairs)
    if (pair.program == program)
      for (ComparedWorkload& w : pair.workloads)
        for (ComparisonRow& row : w.rows)
          if (row.test) tests.emplace_back(&row, &*row.test);
  for (ComparedGroups& pair : c.pairs)
    if (pair.program == program) {
      pair.tests = tests.size();
      pair.runs_needed = runs_needed(tests.size());
    }
  std::vector<double> p;
  for (const auto& [row, test] : tests) p.push_back(test->p);
  const std::vector<double> adjusted = holm(p);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const auto& [row, test] = tests[i];
    test->adjusted_p = adjusted[i];
    if (test->verdict == Verdict::no_finite_values) continue;
    const double best_p =
        smallest_p(static_cast<int>(row->finite_a), static_cast<int>(row->finite_b));
    if (static_cast<double>(tests.size()) * best_p >= significance)
      test->verdict = Verdict::too_few_runs;
    else if (!(test->adjusted_p < significance))
      test->verdict = Verdict::no_significant_difference;
  }
  for (ComparedGroups& pair : c.pairs)
    if (pair.program == program)
      for (ComparedWorkload& w : pair.workloads) note_undecided(w);
}

}  // namespace

Comparison compare_runs(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b,
                        const SideNames& names) {
  return compare_sides({a, b}, {names.a, names.b});
}

Comparison compare_sides(const std::vector<std::vector<ResultFile>>& sides,
                         const std::vector<std::string>& names, bool all_pairs) {
  Comparison c;
  c.sides = names;
  c.names = {names.at(0), names.at(1)};
  // Each side pooled whatever its builds: the set-ups that differ are named.
  std::vector<std::vector<Group>> groups;
  for (const std::vector<ResultFile>& side : sides)
    groups.push_back(groups_of(side, Grouping::any_build));
  for (std::size_t i = 0; i < sides.size(); ++i)
    for (std::size_t j = i + 1; j < sides.size() && (i == 0 || all_pairs); ++j) {
      const auto pairs = pairs_of(groups[i], groups[j]);
      require_partners(groups[i], groups[j], pairs, {names[i], names[j]});
      for (const auto& [ga, gb] : pairs) {
        c.pairs.push_back(pair_of(*ga, *gb));
        c.pairs.back().side_a = i;
        c.pairs.back().side_b = j;
      }
    }
  std::vector<std::string> programs;
  for (const ComparedGroups& pair : c.pairs)
    if (std::find(programs.begin(), programs.end(), pair.program) == programs.end())
      programs.push_back(pair.program);
  for (const std::string& program : programs) settle_family(c, program);
  for (ComparedGroups& pair : c.pairs) geometric_mean(pair);
  for (const ComparedGroups& pair : c.pairs)
    for (const ComparedWorkload& w : pair.workloads)
      for (const ComparisonRow& row : w.rows) c.tests += row.test.has_value();
  return c;
}

std::size_t Comparison::regressions() const {
  std::size_t n = 0;
  for (const ComparedGroups& pair : pairs)
    for (const ComparedWorkload& w : pair.workloads)
      for (const ComparisonRow& row : w.rows) n += row.regression;
  return n;
}

std::size_t Comparison::undecided() const {
  std::size_t n = 0;
  for (const ComparedGroups& pair : pairs)
    for (const ComparedWorkload& w : pair.workloads)
      for (const ComparisonRow& row : w.rows)
        n += pair.side_a == 0 && row.test && row.test->verdict == Verdict::too_few_runs;
  return n;
}

std::size_t runs_needed(std::size_t tests) {
  if (tests == 0) return 0;
  int n = 1;
  while (static_cast<double>(tests) * smallest_p(n, n) >= significance) ++n;
  return static_cast<std::size_t>(n);
}

void check_regressions(Comparison& c, double min_effect) {
  c.min_effect = min_effect;
  for (ComparedGroups& pair : c.pairs)
    for (ComparedWorkload& w : pair.workloads)
      for (ComparisonRow& row : w.rows)
        if (pair.side_a == 0)
          // As the ratio, so that a loss of exactly min_effect (0.95 against 5 %) is not larger.
          row.regression =
              row.test && row.test->verdict == Verdict::a_better && row.ratio < 1 - min_effect;
}

}  // namespace benchreport
