/*
 * Builds a benchmark result file from chosen seconds instead of a measured run. Rates are derived
 * from the seconds, and each figure is appended as text to one flat list, which then fills the '#'
 * marks of the report's template lines from left to right. Nothing but position ties a figure to
 * its place, so the order of the add calls must match the template. The unrounded doubles are
 * returned beside the text.
 */
#include "support/synthetic_files.h"

#include <cstdio>
#include <span>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace test_support {

namespace {

// As the programs' streams print a double: default format, six significant digits.
std::string printed(double v) {
  // Rounding happens only here: 1234567.0 becomes 1.23457e+06, while the stored doubles keep full
  // precision.
  std::ostringstream out;
  out << v;
  return out.str();
}

// The constant is 1/1024, applied twice: a rate of 1048576 with factor 8 gives 8.
double mb(double rate, double factor) { return rate * factor * 0.0009765625 * 0.0009765625; }

}  // namespace

SyntheticRun synthetic_run(const ProgramFacts& program, int ranks, const SecondsOf& seconds,
                           const HostOfRank& host_of_rank) {
  const std::span<const WorkloadFacts> workloads = program.workloads;
  std::vector<std::string> numbers;
  const auto add = [&](double v) { numbers.push_back(printed(v)); };
  std::vector<WorkloadDoubles> doubles(workloads.size());

  // Single-phase and multi-phase figures, in the order the report prints them.
  std::vector<double> single_rates(workloads.size());
  const auto single = [&](std::size_t w) {
    const double s = seconds(static_cast<int>(w), 0);
    single_rates[w] = workloads[w].numerator / s;
    doubles[w].single_phase = PhaseDoubles{s, single_rates[w]};
    add(s);
    add(single_rates[w] / 1000000.0);
    if (workloads[w].mb_factor) add(mb(single_rates[w], workloads[w].mb_factor));
  };
  // Reads single_rates[w], so single(w) must have run first for a workload with a single phase.
  // Needs ranks > 1, or the mean divides by zero. With worker rates of 2e6 and 4e6, a single rate
  // of 2e6 and a summary_step of 1, it adds 6, then the ratio 3, then the mean 3.
  const auto multi = [&](std::size_t w) {
    const WorkloadFacts& f = workloads[w];
    double overall = 0;
    for (int r = 1; r < ranks; ++r) {
      const double s = seconds(static_cast<int>(w), r);
      const double rate = f.numerator / s;
      overall += rate;
      doubles[w].workers.push_back({s, rate});
      // The worker's doubles are already stored and its rate summed; only its printed lines are
      // skipped.
      if (!f.per_worker) continue;
      add(s);
      add(rate / 1000000.0);
      if (f.mb_factor) add(mb(rate, f.mb_factor));
    }
    add(overall / 1000000.0 / f.summary_step);
    if (f.mb_factor) add(mb(overall, f.mb_factor));
    if (f.single_phase) add(overall / single_rates[w]);
    const double mean = overall / static_cast<double>(ranks - 1);
    add(mean / 1000000.0 / f.summary_step);
    if (f.mb_factor) add(mb(mean, f.mb_factor));
  };
  for (std::size_t w = 0; w < workloads.size(); ++w) {
    if (workloads[w].single_phase) single(w);
    if (ranks > 1 && !program.single_phases_first) multi(w);
  }
  // Here every single phase comes before the first multi-phase figure, instead of alternating per
  // workload.
  if (ranks > 1 && program.single_phases_first)
    for (std::size_t w = 0; w < workloads.size(); ++w) multi(w);

  // The tests' own templates, '#' for each number in that order.
  const Report report = program.report(false, ranks, host_of_rank);
  std::string text;
  std::size_t next = 0;
  for (const std::string& line : report.lines) {
    for (char c : line) {
      if (c != '#') {
        text.push_back(c);
        continue;
      }
      if (next >= numbers.size()) throw std::logic_error("more numbers in the template than made");
      text += numbers[next++];
    }
    text.push_back('\n');
  }
  // Catches leftover figures, which would mean the template and the add calls disagree.
  if (next != numbers.size()) throw std::logic_error("fewer numbers in the template than made");

  SyntheticRun run{std::move(text), {}};
  for (std::size_t w = 0; w < workloads.size(); ++w) {
    if (!workloads[w].single_phase && ranks == 1) continue;  // not in the report
    doubles[w].title = workloads[w].title;
    run.workloads.push_back(std::move(doubles[w]));
  }
  return run;
}

std::string synthetic_result_file(const ProgramFacts& program, int ranks, const SecondsOf& seconds,
                                  const HostOfRank& host_of_rank) {
  return synthetic_run(program, ranks, seconds, host_of_rank).text;
}

std::string synthetic_file_name(const ProgramFacts& program, const std::string& host, int second) {
  char date[64];
  // Minutes wrap within hour 01: second 75 gives 01:01:15, and 3600 gives 01:00:00 again. The
  // newline stays inside the name, before the host.
  std::snprintf(date, sizeof date, "Tue Dec 22 01:%02d:%02d 2026\n", second / 60 % 60, second % 60);
  const std::string prefix = std::string(program.name) == "membench"
                                 ? "results_memory_lite_netbsd_sparc64_clusters "
                                 : "results_processors_lite_netbsd_sparc64_clusters @ ";
  return prefix + "UTC time " + date + " @ " + host + ".txt";
}

}  // namespace test_support
