#include "metrics_command.h"

#include <iostream>

#include "metrics.h"
#include "prometheus_renderer.h"

namespace benchreport {

void define_metrics(CLI::App& command, MetricsCommandOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  command
      .add_option("-o,--output", o.output,
                  "the file to write, through a temporary file beside it renamed into place "
                  "as the node exporter's textfile collector needs; - for standard output")
      ->type_name("FILE.prom");
  command
      .add_option("--runs", o.runs,
                  "K: judge each host over the latest K runs of its program, version and rank "
                  "count, as benchreport hosts does, so that one noisy run flags none")
      ->capture_default_str()
      ->check(run_count());
  command
      .add_option("--min-runs", o.min_runs,
                  "N: with fewer of those runs, flag no host (kelvary_host_judged_runs says how "
                  "many there were)")
      ->capture_default_str()
      ->check(run_count());
  add_threshold(command, o.threshold_percent);
  add_read_options(command, o.read);
}

Outcome run_metrics(const MetricsCommandOptions& o, const Given&) {
  if (o.min_runs > o.runs)
    throw InputError("metrics: --min-runs " + std::to_string(o.min_runs) + " is more than --runs " +
                     std::to_string(o.runs) + ": no host could ever be flagged");
  Outcome outcome;
  const std::vector<ResultFile> files = read_sides({o.files}, o.read, outcome.input_failed)[0];
  const MetricsOptions options{
      .runs = o.runs,
      .hosts = {
          .threshold = o.threshold_percent / 100, .min_runs = o.min_runs, .references = nullptr}};
  const Metrics metrics = metrics_of(files, options);
  for (const std::string& message : metrics.left_out)
    std::cerr << program_name << ": left out: " << message << "\n";
  const std::string text = to_prometheus(metrics);
  print_or_write(text, o.output, files);
  return outcome;
}

}  // namespace benchreport
