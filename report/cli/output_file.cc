#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "errors.h"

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
  // The output cannot be written, as when open() says ELOOP: not a fault of the command line.
  throw std::runtime_error("cannot write \"" + shown_path(path) + "\": too many symbolic links");
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor a name stands for: "-" standard output; /dev/stdout, /dev/stderr, /dev/fd/N
// and /proc/self/fd/N the descriptor itself, whatever it is open on. Followed as a link, such
// a name would lead to the file behind the descriptor (replaced, losing what it held) or to a
// "pipe:[N]" that names nothing.
std::optional<int> descriptor_named(const std::string& path) {
  if (path == "-") return STDOUT_FILENO;
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    const std::string text = p.lexically_normal().string();
    for (const char* directory : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
      const std::string_view prefix = directory;
      if (!text.starts_with(prefix)) continue;
      const std::string digits = text.substr(prefix.size());
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string::npos)
        continue;
      return std::stoi(digits);
    }
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return std::nullopt;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return std::nullopt;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return std::nullopt;
}

void refuse_an_input(const std::string& path, const struct stat& about,
                     const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && same_file(in, about))
      throw InputError("cannot write \"" + shown_path(path) + "\": it is the input \"" +
                       shown_path(input) + "\"");
  }
}

// The temporary file, removed when a signal ends benchreport before it is renamed into place.
char temporary_name[4096];
volatile sig_atomic_t temporary_exists = 0;

extern "C" void remove_temporary_and_end(int signal_number) {
  if (temporary_exists) ::unlink(temporary_name);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds back the ending signals while the temporary file is made or renamed, so that it is
// always either removed by the handler or in place.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : ending_signals) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Makes the temporary file in the directory, with the handlers that remove it.
int make_temporary(const fs::path& directory, std::string& temporary) {
  temporary = (directory.empty() ? fs::path(".") : directory) / ".benchreport-XXXXXX";
  if (temporary.size() >= sizeof temporary_name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const EndingSignalsHeld held;
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fd;
  std::memcpy(temporary_name, temporary.c_str(), temporary.size() + 1);
  temporary_exists = 1;
  struct sigaction remove {};
  remove.sa_handler = remove_temporary_and_end;
  sigemptyset(&remove.sa_mask);
  for (int s : ending_signals) sigaction(s, &remove, nullptr);
  return fd;
}

// Renames the temporary file into place, or removes it; either way, it is no longer ours.
int put_in_place(const std::string& temporary, const std::string& target, bool keep) {
  const EndingSignalsHeld held;
  const int result = keep ? ::rename(temporary.c_str(), target.c_str()) : -1;
  const int error = errno;
  if (result != 0) ::unlink(temporary.c_str());
  temporary_exists = 0;
  errno = error;
  return result;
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
  if (path.empty())
    throw InputError("cannot write \"\": an output needs a name; - is standard output");
  struct stat about {};
  if (const std::optional<int> fd = descriptor_named(path)) {
    // Written through, never replaced: it may be a file that others write to as well.
    if (::fstat(*fd, &about) != 0) throw std::runtime_error(reason(path, "", errno));
    refuse_an_input(path, about, inputs);
    write_all(*fd, text,
              *fd == STDOUT_FILENO ? "writing standard output failed: "
                                   : "cannot write \"" + shown_path(path) + "\": ");
    return;
  }
  const std::string target = resolved(path);
  const bool exists = ::stat(target.c_str(), &about) == 0;
  if (exists) refuse_an_input(path, about, inputs);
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
  std::string temporary;
  const int fd = make_temporary(fs::path(target).parent_path(), temporary);
  if (fd < 0) throw std::runtime_error(reason(path, "", errno));
  const auto give_up = [&](const std::string& why) {
    ::close(fd);
    put_in_place(temporary, target, false);
    throw std::runtime_error(why);
  };
  try {
    write_all(fd, text, "cannot write \"" + shown_path(path) + "\": ");
  } catch (const std::exception& e) {
    give_up(e.what());
  }
  // On disk before it takes the target's name, so that a crash leaves the old file or the new.
  if (::fsync(fd) != 0) give_up(reason(path, "", errno));
  // A replaced file keeps its mode; a new one gets what the umask leaves of 0666.
  mode_t mode = about.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) give_up(reason(path, "", errno));
  const bool closed = ::close(fd) == 0;
  const int close_error = errno;
  if (put_in_place(temporary, target, closed) != 0)
    throw std::runtime_error(reason(path, "", closed ? errno : close_error));
}

}  // namespace benchreport
