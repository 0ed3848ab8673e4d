// json and csv: every figure of the files, as one JSON document or as one table.
#pragma once

#include <string>
#include <vector>

#include "command_support.h"
#include "command_table.h"
#include "result_file.h"

namespace benchreport {

struct FilesOptions {
  std::vector<std::string> files;
  ReadOptions read;
};

void define_files(CLI::App& command, FilesOptions& options);

// The files read, then rendered whole by `render`.
using FilesRenderer = std::string (*)(const std::vector<ResultFile>& files);
Outcome run_files(const FilesOptions& options, FilesRenderer render);

std::string files_as_json(const std::vector<ResultFile>& files);
std::string files_as_csv(const std::vector<ResultFile>& files);

template <FilesRenderer render>
Outcome run_files_as(const FilesOptions& options, const Given&) {
  return run_files(options, render);
}

}  // namespace benchreport
