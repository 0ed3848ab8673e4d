#include "json_command.h"

namespace benchreport {

void define_json(CLI::App& command, JsonOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  add_read_options(command, o.read);
}

Outcome run_json(const JsonOptions& o, const Given&) {
  Outcome outcome;
  print(to_json(read_sides({o.files}, o.read, outcome.input_failed)[0]));
  return outcome;
}

}  // namespace benchreport
