#include "summary_command.h"

#include "summary.h"

namespace benchreport {

void define_summary(CLI::App& command, SummaryOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  add_json(command, o.as_json);
  add_read_options(command, o.read);
}

Outcome run_summary(const SummaryOptions& o, const Given&) {
  Outcome outcome;
  print(rendered(summarize(read_sides({o.files}, o.read, outcome.input_failed)[0]), o.as_json));
  return outcome;
}

}  // namespace benchreport
