#include "bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "errors.h"
#include "result_parser.h"

namespace benchreport {

namespace {

// The descriptor closed however the read ends; standard input stays open.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd > STDIN_FILENO) ::close(fd);
  }
};

}  // namespace

std::string read_within_limits(const std::string& path, const ResultFileLimits& limits) {
  // Without blocking: a FIFO that no program writes to would otherwise hold the open for ever.
  const bool standard_input = path == standard_input_name;
  const OpenFile file{standard_input ? STDIN_FILENO
                                     : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    const int error = errno;
    throw ParseError(shown_path(path) + ": cannot be read: " + std::strerror(error));
  }
  struct stat about {};
  if (::fstat(file.fd, &about) == 0 && S_ISDIR(about.st_mode))
    throw ParseError(shown_path(path) + ": is a directory");
  // Standard input is read as it is, blocking: an empty pipe there is an empty file.
  const bool fifo = S_ISFIFO(about.st_mode) && !standard_input;
  std::string text;
  std::size_t line_start = 0;
  int line = 1;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A FIFO with a writer but no data yet: from now on, wait for it.
    if (n < 0 && errno == EAGAIN) {
      ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
      continue;
    }
    // Read without blocking, a FIFO that no program holds open for writing ends at once.
    if (n == 0 && fifo && text.empty())
      throw ParseError(shown_path(path) + ": is a FIFO that nothing was written to");
    if (n < 0) {
      const int error = errno;
      throw ParseError(shown_path(path) + ": reading it failed: " + std::strerror(error));
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      text.push_back(buffer[i]);
      if (buffer[i] == '\n') {
        ++line;
        line_start = text.size();
      } else if (text.size() - line_start > limits.longest_line) {
        fail(path, line,
             std::string("longer than any line of a ") + limits.kind + " (" +
                 std::to_string(limits.longest_line) +
                 " characters at most): " + excerpt(std::string_view(text).substr(line_start)));
      }
    }
    if (text.size() > limits.largest_file)
      throw ParseError(shown_path(path) + ": larger than any " + limits.kind + " (" +
                       std::to_string(limits.largest_file) + " bytes at most)");
  }
  return text;
}

}  // namespace benchreport
