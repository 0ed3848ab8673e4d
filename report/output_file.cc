#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "result_file.h"
#include "result_parser.h"

namespace benchreport {

namespace {

namespace fs = std::filesystem;

std::string reason(const std::string& path, const std::string& what, int error) {
  return "cannot write \"" + shown_path(path) + "\": " + what + std::strerror(error);
}

// The path a chain of symbolic links ends at (the last one may name a file yet to be made).
std::string resolved(const std::string& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return p.string();
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  throw InputError("cannot write \"" + shown_path(path) + "\": too many symbolic links");
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void write_all(int fd, const std::string& text, const std::string& what) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(what + std::strerror(n < 0 ? errno : EIO));
    at += n;
    left -= static_cast<std::size_t>(n);
  }
}

void write_output(const std::string& path, const std::string& text,
                  const std::vector<std::string>& inputs) {
  if (path == "-") {
    write_all(STDOUT_FILENO, text, "writing standard output failed: ");
    return;
  }
  const std::string target = resolved(path);
  struct stat about {};
  const bool exists = ::stat(target.c_str(), &about) == 0;
  if (exists)
    for (const std::string& input : inputs) {
      struct stat in {};
      if (::stat(input.c_str(), &in) == 0 && same_file(in, about))
        throw InputError("cannot write \"" + shown_path(path) + "\": it is the input \"" +
                         shown_path(input) + "\"");
    }
  if (exists && (S_ISFIFO(about.st_mode) || S_ISCHR(about.st_mode))) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(reason(path, "", errno));
    try {
      write_all(fd, text, "cannot write \"" + shown_path(path) + "\": ");
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return;
  }
  if (exists && !S_ISREG(about.st_mode))
    throw InputError("cannot write \"" + shown_path(path) +
                     "\": it is neither a regular file, a FIFO nor a character device");

  // A short name in the same directory, so that a target name near the limit still works.
  const fs::path directory = fs::path(target).parent_path();
  std::string temporary = (directory.empty() ? fs::path(".") : directory) / ".benchreport-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error(reason(path, "", errno));
  const auto give_up = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw std::runtime_error(why);
  };
  try {
    write_all(fd, text, "cannot write \"" + shown_path(path) + "\": ");
  } catch (const std::exception& e) {
    give_up(e.what());
  }
  // A replaced file keeps its mode; a new one gets what the umask leaves of 0666.
  mode_t mode = about.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) give_up(reason(path, "", errno));
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error(reason(path, "", error));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error(reason(path, "", error));
  }
}

}  // namespace benchreport
