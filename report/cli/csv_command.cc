#include "csv_command.h"

#include "csv_renderer.h"

namespace benchreport {

void define_csv(CLI::App& command, CsvOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  add_read_options(command, o.read);
}

Outcome run_csv(const CsvOptions& o, const Given&) {
  Outcome outcome;
  print(to_csv(read_sides({o.files}, o.read, outcome.input_failed)[0]));
  return outcome;
}

}  // namespace benchreport
