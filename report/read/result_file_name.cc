/*
 * Takes the zone, start time and host out of the name a program gave its result file. Both public
 * functions first run the name through strip_run_number, so that a repeated run's name reads like
 * the first's. read_file_name then cuts the name at its fixed marks and sets the file's fields
 * only after the date has parsed too.
 */
#include "result_file_name.h"

#include <ctime>
#include <filesystem>
#include <string>

#include "report_texts.h"

namespace benchreport {

namespace {

using namespace report_texts;

// A run that found its name taken added " (N)", N >= 2, before the extension; takes it off.
void strip_run_number(std::string& name) {
  const std::string extension = file_name_extension;
  if (!name.ends_with(")" + extension)) return;
  const std::size_t open = name.rfind(" (");
  if (open == std::string::npos) return;
  const std::size_t digits_at = open + 2, digits_end = name.size() - extension.size() - 1;
  const std::string digits = name.substr(digits_at, digits_end - digits_at);
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits == "1")
    return;
  // For "x (2).txt", open is 1 and digits_end is 4, so four characters go and "x.txt" is left.
  name.erase(open, digits_end + 1 - open);
}

}  // namespace

std::string run_number_suffix(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::string stripped = name;
  strip_run_number(stripped);
  if (stripped.size() == name.size()) return "";
  const std::size_t end = name.size() - std::string(file_name_extension).size();
  return name.substr(end - (name.size() - stripped.size()), name.size() - stripped.size());
}

void read_file_name(ResultFile& file, const ProgramTexts& program) {
  std::string name = std::filesystem::path(file.path).filename().string();
  strip_run_number(name);
  const std::string prefix = program.file_name_prefix, time_mark = file_name_time_mark,
                    host_mark = std::string("\n") + file_name_host_mark,
                    extension = file_name_extension;
  if (!name.starts_with(prefix) || !name.ends_with(extension)) return;
  const std::size_t time = name.find(time_mark, prefix.size());
  // When time is npos, this search starts past the end and gives npos as well, so one test below
  // covers both.
  const std::size_t host = name.find(host_mark, time);
  if (time == std::string::npos || host == std::string::npos ||
      name.size() <= host + host_mark.size() + extension.size())
    return;
  std::tm start{};
  const std::size_t date_at = time + time_mark.size();
  const std::string asctime_text = name.substr(date_at, host - date_at);
  // The text holds no newline, since that opens host_mark. A space in the format matches any run
  // of blanks, so asctime's padded day "Jan  5" fits too.
  const char* end = strptime(asctime_text.c_str(), "%a %b %d %H:%M:%S %Y", &start);
  if (!end || *end) return;
  char iso[32];
  std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &start);
  file.zone = name.substr(prefix.size(), time - prefix.size());
  file.start_time = iso;
  const std::size_t host_at = host + host_mark.size();
  file.host = name.substr(host_at, name.size() - extension.size() - host_at);
}

}  // namespace benchreport
