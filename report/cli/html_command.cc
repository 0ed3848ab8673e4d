#include "html_command.h"

#include <iostream>

#include "history.h"
#include "history_command.h"
#include "history_store.h"
#include "html_renderer.h"
#include "output_file.h"
#include "report_page.h"

namespace benchreport {

void define_html(CLI::App& command, HtmlOptions& o) {
  command.add_option("A", o.files, files_text)->required();
  command.add_option("-o,--output", o.output, "the HTML file to write, - for standard output")
      ->required();
  add_db(command, o.db, "FILE: also each workload's history from this database, with its changes");
  add_side_options(command, o.sides);
  add_read_options(command, o.read);
}

// No run's file or record, nor the history, may be written over.
Outcome run_html(const HtmlOptions& o, const Given& given) {
  Outcome outcome;
  const GivenSides sides =
      read_given_sides("html", o.files, given, o.sides, o.read, outcome.input_failed);
  std::vector<std::string> inputs = sides.histories;
  for (const auto& side : sides.runs)
    for (const ResultFile& f : side) add_run_paths(f, inputs);
  ReportPage page = report_page(sides.runs, sides.names, o.sides.all_pairs);
  if (!o.db.empty()) {
    const std::string db = history_path(o.db);
    page.history = build_history(distinct_runs(HistoryStore(db, false), std::cerr), {});
    inputs.push_back(db);
  }
  write_output(o.output, render_html(page), inputs);
  return outcome;
}

}  // namespace benchreport
