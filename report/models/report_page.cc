#include "report_page.h"

#include "run_groups.h"
#include "run_setup.h"

namespace benchreport {

namespace {

// The values of one aspect of the record, joined: a CPU model per host, each once.
std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : ", ") + v;
  return out;
}

PageRun page_run(const ResultFile& file) {
  PageRun run;
  run.path = file.path;
  if (file.start_time) run.start = *file.start_time + (file.zone ? " " + *file.zone : "");
  if (file.record) run.start = file.record->start_time + " " + file.record->zone;
  run.host = rank_0_host(file);
  if (file.record) {
    run.mpi_library = joined(aspect_values(*file.record, Aspect::mpi_library));
    run.cpu_model = joined(aspect_values(*file.record, Aspect::cpu_model));
    run.binding = joined(aspect_values(*file.record, Aspect::binding));
  }
  run.chart = chart_model(file);
  return run;
}

// The hosts flagged and those that could not be judged, per program.
void overview_of_hosts(const HostHealth& health, PageOverview& o) {
  for (const ProgramHosts& p : health.programs) {
    if (p.workloads.empty())
      o.hosts_unjudged.push_back({.program = p.program,
                                  .runs = p.runs,
                                  .min_runs = health.options.min_runs,
                                  .no_host = true});
    else if (!p.judged)
      o.hosts_unjudged.push_back({.program = p.program,
                                  .runs = p.runs,
                                  .min_runs = health.options.min_runs,
                                  .no_host = false});
    if (p.flagged.empty()) continue;
    std::vector<std::string> hosts;
    for (const FlaggedHost& h : p.flagged) hosts.push_back(h.host);
    o.flagged.emplace_back(p.program, std::move(hosts));
  }
}

// Each tested row by its verdict: B below A, above it, or not to be judged.
void overview_of_comparison(const Comparison& c, PageOverview& o) {
  o.compared = true;
  o.tests = c.tests;
  for (const ComparedGroups& pair : c.pairs) {
    std::string name = pair.across_ranks()
                           ? pair.program + ", " + std::to_string(pair.ranks_a) + " against " +
                                 std::to_string(pair.ranks_b) + " ranks"
                           : group_name(pair.program, pair.ranks_a);
    const std::string b = c.many_sides() ? c.sides[pair.side_b] : "";
    if (c.many_sides()) name += ", " + b + " against " + c.sides[pair.side_a];
    for (const ComparedWorkload& w : pair.workloads)
      for (const ComparisonRow& r : w.rows) {
        if (!r.test) continue;
        const OverviewRow row{.pair = name,
                              .workload = w.title,
                              .series = r.series,
                              .ratio = r.ratio,
                              .verdict = r.test->verdict,
                              .finite_a = r.finite_a,
                              .finite_b = r.finite_b,
                              .b = b};
        switch (r.test->verdict) {
          case Verdict::a_better:
            o.lower.push_back(row);
            break;
          case Verdict::b_better:
            o.higher.push_back(row);
            break;
          case Verdict::too_few_runs:
          case Verdict::no_finite_values:
            o.unjudged.push_back(row);
            break;
          case Verdict::no_significant_difference:
            break;
        }
      }
  }
}

}  // namespace

ReportPage report_page(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b) {
  return report_page(std::vector<std::vector<ResultFile>>{a, b});
}

ReportPage report_page(const std::vector<std::vector<ResultFile>>& sides,
                       const std::vector<std::string>& names, bool all_pairs) {
  std::vector<ResultFile> all;
  for (const std::vector<ResultFile>& side : sides) all.insert(all.end(), side.begin(), side.end());
  ReportPage page;
  for (const Group& g : groups_of(all)) {
    PageGroup group{group_name(g.program, g.version, g.ranks) + build_suffix(g.build), {}};
    for (const ResultFile* f : g.files) group.runs.push_back(page_run(*f));
    page.groups.push_back(std::move(group));
  }
  page.summary = summarize(all);
  page.hosts = check_hosts(all);
  const std::vector<std::string> given = names.empty() ? default_side_names(sides.size()) : names;
  std::vector<std::vector<ResultFile>> compared;
  std::vector<std::string> compared_names;
  for (std::size_t i = 0; i < sides.size(); ++i)
    if (compared.empty() || !sides[i].empty())
      compared.push_back(sides[i]), compared_names.push_back(given[i]);
  if (compared.size() > 1) page.comparison = compare_sides(compared, compared_names, all_pairs);
  overview_of_hosts(page.hosts, page.overview);
  if (page.comparison) overview_of_comparison(*page.comparison, page.overview);
  return page;
}

}  // namespace benchreport
