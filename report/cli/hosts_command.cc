#include "hosts_command.h"

#include <iostream>
#include <optional>

#include "drain_reasons_renderer.h"
#include "host_health.h"
#include "host_reference.h"
#include "reference_figures_renderer.h"

namespace benchreport {

void define_hosts(CLI::App& command, HostsOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  add_json(command, o.as_json);
  add_read_options(command, o.read);
  add_threshold(command, o.threshold_percent);
  command
      .add_option("--min-runs", o.min_runs,
                  "N: with fewer runs of a program, flag none of its hosts and say so; exit "
                  "status 5 then, unless a host is flagged")
      ->capture_default_str()
      ->check(run_count());
  command.add_option("--reference", o.reference,
                     "FILE: each worker's expected rate and lower bound per program, rank count "
                     "and workload (JSON, format benchreport-reference/1, or /2 as benchreport "
                     "reference writes it, with the build and rank 0's single phase)");
  command.add_flag("--each-rank", o.each_rank,
                   "also judge every worker rank against its run's median worker and the "
                   "reference, and rank 0's single phase against its reference; a host with a "
                   "slow rank is flagged, and its ranks and CPUs are named");
  CLI::Option* each_rank = command.get_option("--each-rank");
  command
      .add_flag("--best-run", o.best_run,
                "with --each-rank, judge every rank by its best run rather than its median one: "
                "another job or the machine's memory slows a run now and then, never speeds "
                "one, so a rank slow in its best run is slow in all (a node check's few runs)")
      ->needs(each_rank);
  CLI::Option* drain = command.add_flag(
      "--drain-reasons", o.drain_reasons,
      "print only a line per flagged host, HOST, a tab and a reason of at most 200 bytes, its "
      "worst finding first; the exit status is as without it");
  command
      .add_flag("--reference-figures", o.reference_figures,
                "with --each-rank and --reference, print only a line per host, program, workload "
                "and phase (workers or single_phase) that the reference covers, tab-separated: "
                "HOST PROGRAM WORKLOAD PHASE RATIO BELOW, RATIO the worst rank's rate over the "
                "reference's, BELOW 1 when a rank is below its bound, else 0; the exit status is "
                "as without it")
      ->needs(each_rank)
      ->needs(command.get_option("--reference"))
      ->excludes(drain)
      ->excludes(command.get_option("--json"));
}

Outcome run_hosts(const HostsOptions& o, const Given&) {
  std::optional<HostReferences> references;
  if (!o.reference.empty()) references = read_host_references(o.reference);
  const HostCheckOptions options{.threshold = o.threshold_percent / 100,
                                 .min_runs = o.min_runs,
                                 .references = references ? &*references : nullptr,
                                 .each_rank = o.each_rank,
                                 .best_run = o.best_run};
  Outcome outcome;
  const HostHealth health =
      check_hosts(read_sides({o.files}, o.read, outcome.input_failed)[0], options);
  for (const std::string& line : unused_reference_lines(health))
    std::cerr << program_name << ": " << line << "\n";
  print(o.drain_reasons       ? to_drain_reasons(health)
        : o.reference_figures ? to_reference_figures(health)
                              : rendered(health, o.as_json));
  outcome.flagged = health.any_flagged();
  outcome.undecided = health.any_unjudged();
  return outcome;
}

}  // namespace benchreport
