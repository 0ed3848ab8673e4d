#include "reference_command.h"

#include <iostream>

#include "reference_renderer.h"
#include "reference_set.h"

namespace benchreport {

void define_reference(CLI::App& command, ReferenceOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  command
      .add_option("-o,--output", o.output,
                  "the file to write, replaced at once through a temporary file beside it; - for "
                  "standard output")
      ->type_name("FILE.json");
  add_read_options(command, o.read);
}

Outcome run_reference(const ReferenceOptions& o, const Given&) {
  Outcome outcome;
  const std::vector<ResultFile> files = read_sides({o.files}, o.read, outcome.input_failed)[0];
  const ReferenceSet set = make_references(files);
  // Said, and written all the same: the site may have no quieter runs to make it from.
  for (const std::string& line : set.too_wide)
    std::cerr << program_name << ": reference: " << line << "\n";
  const std::string text = to_reference_json(set);
  print_or_write(text, o.output, files);
  return outcome;
}

}  // namespace benchreport
