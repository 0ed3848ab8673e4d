#include "chart_command.h"

#include "chart_model.h"
#include "output_file.h"
#include "result_parser.h"
#include "run_groups.h"
#include "svg_renderer.h"

namespace benchreport {

namespace {

// At most this many runs named when chart is given several.
constexpr std::size_t most_runs_named = 5;

}  // namespace

void define_chart(CLI::App& command, ChartOptions& o) {
  command
      .add_option("FILE", o.in,
                  "the run's result file, console copy or record, or both its file and record")
      ->required();
  command.add_option("-o,--output", o.out, "the SVG file to write, - for standard output")
      ->required();
}

// The run's record is an input too, that -o must not write over. Several runs are refused: a
// chart is of one run.
Outcome run_chart(const ChartOptions& o, const Given&) {
  std::vector<ResultFile> runs = std::move(read_runs({o.in}, false).sides[0]);
  if (runs.size() != 1) {
    std::string named;
    for (std::size_t i = 0; i < runs.size() && i < most_runs_named; ++i)
      named += (i ? ", " : "") + shown_path(runs[i].path);
    if (runs.size() > most_runs_named)
      named += " and " + std::to_string(runs.size() - most_runs_named) + " more";
    throw InputError("chart: a chart is of one run, and these are " + runs_text(runs.size()) +
                     (named.empty() ? "" : " (" + named + ")") +
                     "; name one run's result file, its record, or both");
  }
  const ResultFile& file = runs[0];
  std::vector<std::string> inputs;
  add_run_paths(file, inputs);
  write_output(o.out, render_svg(chart_model(file)), inputs);
  return {};
}

}  // namespace benchreport
