#include "files_command.h"

#include "csv_renderer.h"
#include "json_renderer.h"

namespace benchreport {

void define_files(CLI::App& command, FilesOptions& o) {
  command.add_option("FILE", o.files, files_text)->required();
  add_read_options(command, o.read);
}

Outcome run_files(const FilesOptions& o, FilesRenderer render) {
  Outcome outcome;
  print(render(read_sides({o.files}, o.read, outcome.input_failed)[0]));
  return outcome;
}

std::string files_as_json(const std::vector<ResultFile>& files) { return to_json(files); }
std::string files_as_csv(const std::vector<ResultFile>& files) { return to_csv(files); }

}  // namespace benchreport
