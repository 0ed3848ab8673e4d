#include "html_page.h"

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

}  // namespace

ReportPage report_page(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b) {
  std::vector<ResultFile> all = a;
  all.insert(all.end(), b.begin(), b.end());
  ReportPage page;
  for (const Group& g : groups_of(all)) {
    PageGroup group{group_name(g.program, g.version, g.ranks) + build_suffix(g.build), {}};
    for (const ResultFile* f : g.files) group.runs.push_back(page_run(*f));
    page.groups.push_back(std::move(group));
  }
  page.summary = summarize(all);
  page.hosts = check_hosts(all);
  if (!b.empty()) page.comparison = compare_runs(a, b);
  return page;
}

}  // namespace benchreport
