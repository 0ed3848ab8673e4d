#include "run_paths.h"

#include <sys/stat.h>

#include <optional>

#include "report_texts.h"
#include "result_messages.h"
#include "result_parser.h"

namespace benchreport {

namespace {

constexpr std::string_view record_extension = ".json";

std::optional<struct stat> stat_of(const std::string& path) {
  struct stat about {};
  if (::stat(path.c_str(), &about) != 0) return std::nullopt;  // the read says why
  return about;
}

bool same(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// One name on the command line, and the run it names.
struct Named {
  const std::string* path;
  std::optional<struct stat> about, file_about;  // of the name, and of the run's result file
  std::size_t side = 0, run = 0;
};

[[noreturn]] void twice(const std::string& path, const char* what, const std::string& other) {
  throw ParseError(shown_path(path) + ": the same " + what + " as " + in_quotes(shown_path(other)) +
                   ", given twice: a run counts once");
}

}  // namespace

std::string record_beside(const std::string& file) {
  const std::string extension = report_texts::file_name_extension;
  if (!file.ends_with(extension)) return "";
  return file.substr(0, file.size() - extension.size()) + std::string(record_extension);
}

std::vector<std::vector<RunPaths>> runs_named(const std::vector<std::vector<std::string>>& sides) {
  std::vector<std::vector<RunPaths>> runs(sides.size());
  std::vector<Named> seen;
  for (std::size_t side = 0; side < sides.size(); ++side)
    for (const std::string& path : sides[side]) {
      const bool is_record = path.ends_with(record_extension);
      RunPaths run;
      run.file = is_record ? path.substr(0, path.size() - record_extension.size()) +
                                 report_texts::file_name_extension
                           : path;
      run.record = is_record ? path : record_beside(path);
      run.record_given = run.named_by_record = is_record;
      Named named{&path, stat_of(path), std::nullopt, side, runs[side].size()};
      named.file_about = is_record ? stat_of(run.file) : named.about;
      bool joined = false;
      for (const Named& other : seen) {
        if (same(other.about, named.about)) twice(path, "file", *other.path);
        if (!same(other.file_about, named.file_about)) continue;
        RunPaths& first = runs[other.side][other.run];
        // A file and its record are one run, named once each, on one side.
        if (other.side != side || first.record_given == is_record || joined)
          twice(path, "run", *other.path);
        if (is_record) first.record = path;
        first.record_given = true;
        first.named_by_record = false;
        named.run = other.run;
        joined = true;
      }
      seen.push_back(named);
      if (!joined) runs[side].push_back(std::move(run));
    }
  return runs;
}

}  // namespace benchreport
