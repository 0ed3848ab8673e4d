/*
 * Turns the names on the command line into runs, before any result is parsed. Directories are
 * listed by looking at each regular file's first bytes; names are then paired by device and inode
 * rather than by spelling, so links and differing paths to one file are recognised. Each name is
 * compared with those seen before it, on both sides, and either joins an earlier run, starts a new
 * one or is refused. A name that stat cannot reach matches nothing and is passed on as a run of
 * its own.
 */
#include "run_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "bounded_read.h"
#include "errors.h"
#include "report_texts.h"
#include "result_parser.h"
#include "run_record_keys.h"

namespace benchreport {

namespace {

constexpr std::string_view record_extension = record_format::file_extension;

std::optional<struct stat> stat_of(const std::string& path) {
  struct stat about {};
  const int status =
      path == standard_input_name ? ::fstat(STDIN_FILENO, &about) : ::stat(path.c_str(), &about);
  if (status != 0) return std::nullopt;  // the read says why
  return about;
}

// Two missing files are not the same file: without a stat result on both sides there is no match.
bool same(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// One name on the command line, and the run it names.
struct Named {
  // Points into the caller's lists, which outlive the search.
  const std::string* path;
  // For a result file the two are equal; for a record the second is that of the ".txt" its name
  // leads to, and is empty when that file is not there.
  std::optional<struct stat> about, file_about;  // of the name, and of the run's result file
  std::size_t side = 0, run = 0;
};

// Up to opening_bytes of the file; none when it cannot be opened or read.
std::optional<std::string> first_bytes_of(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer should the name be a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(opening_bytes, '\0');
  std::size_t got = 0;
  bool failed = false;
  // One read may return fewer bytes than asked for, so reading goes on until the buffer is full,
  // the file ends or an error other than an interruption occurs.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    failed = n < 0;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  // Drops the unused zero bytes, so that a short file is judged by its own content alone.
  bytes.resize(got);
  return bytes;
}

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

bool is_directory(const std::string& path) {
  const std::optional<struct stat> about = stat_of(path);
  return path != standard_input_name && about && S_ISDIR(about->st_mode);
}

std::vector<std::string> runs_in_directory(const std::string& directory, RunOpening opens_a_run) {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) throw ParseError(shown_path(directory) + ": cannot be read: " + error.message());
  // Avoids a doubled slash: "out" and "out/" both give "out/a.txt".
  const std::string stem = directory.ends_with('/') ? directory : directory + "/";
  std::vector<std::string> runs;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string path = stem + entry.path().filename().string();
    const std::optional<struct stat> about = stat_of(path);
    // stat follows links, so a link to a regular file counts, while a dangling link or a
    // subdirectory is skipped.
    if (!about || !S_ISREG(about->st_mode)) continue;
    // A file that cannot be read might be a run: it is read as if named, and refused the same
    // way, rather than left out without a word. A record comes with its result file.
    const std::optional<std::string> first_bytes = first_bytes_of(path);
    if (first_bytes ? opens_a_run(*first_bytes) : !path.ends_with(record_extension))
      runs.push_back(path);
  }
  if (runs.empty())
    throw ParseError(shown_path(directory) +
                     ": is a directory that holds no result file and no console copy");
  // The iterator's order is unspecified. This one compares bytes, so "run10.txt" comes before
  // "run2.txt".
  std::sort(runs.begin(), runs.end());
  return runs;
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
      // The run index assumes a new run; joining an earlier one overwrites it below.
      Named named{.path = &path,
                  .about = stat_of(path),
                  .file_about = std::nullopt,
                  .side = side,
                  .run = runs[side].size()};
      named.file_about = is_record ? stat_of(run.file) : named.about;
      bool joined = false;
      // The search goes on after a join: with "X.json" and "X.txt" seen, a second "X.txt" first
      // matches the record's run and is refused only on reaching the earlier "X.txt".
      for (const Named& other : seen) {
        if (same(other.about, named.about)) twice(path, "file", *other.path);
        if (!same(other.file_about, named.file_about)) continue;
        RunPaths& first = runs[other.side][other.run];
        // A file and its record are one run, named once each, on one side.
        if (other.side != side || first.record_given == is_record || joined)
          twice(path, "run", *other.path);
        // The record given replaces the guessed one: for "L.txt", a link to "X.txt", the guess was
        // "L.json", but "X.json" was named.
        if (is_record) first.record = path;
        first.record_given = true;
        first.named_by_record = false;
        named.run = other.run;
        joined = true;
      }
      // Joined names are remembered too, with the run they joined, so that later names are checked
      // against both the file and its record.
      seen.push_back(named);
      if (!joined) runs[side].push_back(std::move(run));
    }
  return runs;
}

}  // namespace benchreport
