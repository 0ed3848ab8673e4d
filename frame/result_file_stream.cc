#include "result_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace frame {

namespace {

// Enough for every run a job array could start in one second in one directory.
constexpr int most_numbered_names = 100000;

std::string reason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// name with " (n)" before the extension it ends with; name itself for n == 1.
std::string numbered_name(const std::string& name, const std::string& extension, int n) {
  if (n == 1) return name;
  return name.substr(0, name.size() - extension.size()) + " (" + std::to_string(n) + ")" +
         extension;
}

constexpr std::uint64_t checksum_start = 14695981039346656037ull;

// FNV-1a: cheap enough for every byte of the report, and any change of a byte changes it.
std::uint64_t checksum_of(std::uint64_t sum, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    sum ^= static_cast<unsigned char>(bytes[i]);
    sum *= 1099511628211ull;
  }
  return sum;
}

// stat, also for a path longer than the system takes in one call (a deep working directory):
// then directory by directory from the root, following links as stat does.
int stat_path(const std::string& path, struct stat& about) {
  if (::stat(path.c_str(), &about) == 0) return 0;
  const std::size_t last_slash = path.rfind('/');
  if (errno != ENAMETOOLONG || last_slash == std::string::npos) return -1;
  int dir = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t at = 0; dir >= 0 && at < last_slash;) {
    const std::size_t end = std::min(path.find('/', at), last_slash);
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    ::close(dir);
    dir = next;
    errno = error;
  }
  if (dir < 0) return -1;
  const int result = ::fstatat(dir, path.c_str() + last_slash + 1, &about, 0);
  const int error = errno;
  ::close(dir);
  errno = error;
  return result;
}

// Reads the whole file back from its descriptor; "" when it holds exactly what was written.
std::string changed_in_place(int fd, unsigned long long bytes_written, std::uint64_t checksum) {
  std::array<char, 65536> buffer;
  std::uint64_t sum = checksum_start;
  unsigned long long size = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reason("it cannot be read back", errno);
    if (n == 0) break;
    sum = checksum_of(sum, buffer.data(), static_cast<std::size_t>(n));
    size += static_cast<unsigned long long>(n);
  }
  if (size != bytes_written)
    return "it was changed while the run went on: it holds " + std::to_string(size) +
           " bytes, the run wrote " + std::to_string(bytes_written);
  if (sum != checksum)
    return "it was changed while the run went on: it no longer holds what the run wrote";
  return "";
}

// Removes path when it still names the open file fd, and no other file has taken its place.
void remove_if_still_at(const std::string& path, int fd) {
  struct stat open_file {};
  struct stat at_path {};
  if (::fstat(fd, &open_file) != 0 || open_file.st_nlink == 0) return;
  if (stat_path(path, at_path) != 0) return;
  if (at_path.st_dev == open_file.st_dev && at_path.st_ino == open_file.st_ino)
    ::unlink(path.c_str());
}

}  // namespace

DescriptorBuffer::DescriptorBuffer() : checksum_(checksum_start) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::write_out() {
  const char* at = pbase();
  while (at < pptr()) {
    const ssize_t n = fd_ < 0 ? -1 : ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error_ == 0) error_ = fd_ < 0 ? EBADF : (n == 0 ? EIO : errno);
      setp(buffer_.data(), buffer_.data() + buffer_.size());
      return false;
    }
    checksum_ = checksum_of(checksum_, at, static_cast<std::size_t>(n));
    bytes_written_ += static_cast<unsigned long long>(n);
    at += n;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!write_out()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int DescriptorBuffer::sync() { return write_out() ? 0 : -1; }

ResultFileStream::ResultFileStream() : std::ostream(nullptr) {
  // Until the file exists every write fails, and is dropped, as on a stream that did not open.
  setstate(std::ios::badbit);
}

bool ResultFileStream::create_exactly(const std::string& name) {
  // O_EXCL: the test for a free name and the creation are one step, so two runs never share
  // a file and no run empties another's.
  // Read and write: the final check reads the file back.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  buffer_.attach(fd);
  rdbuf(&buffer_);
  clear();
  return true;
}

void ResultFileStream::remove_created(const std::string& name) {
  ::unlink(name.c_str());
  ::close(buffer_.fd());
  buffer_.attach(-1);
  setstate(std::ios::badbit);
}

std::string ResultFileStream::create(const std::string& name, const std::string& extension) {
  for (int n = 1; n <= most_numbered_names; ++n) {
    const std::string candidate = numbered_name(name, extension, n);
    if (create_exactly(candidate)) return candidate;
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

std::string ResultFileStream::create_with_companion(const std::string& name,
                                                    const std::string& extension,
                                                    ResultFileStream& companion,
                                                    const std::string& companion_extension,
                                                    int& companion_error) {
  companion_error = 0;
  for (int n = 1; n <= most_numbered_names; ++n) {
    const std::string candidate = numbered_name(name, extension, n);
    if (!create_exactly(candidate)) {
      if (errno != EEXIST) return "";
      continue;
    }
    const std::string companion_name =
        candidate.substr(0, candidate.size() - extension.size()) + companion_extension;
    if (companion.create_exactly(companion_name)) return candidate;
    if (errno != EEXIST) {
      companion_error = errno;
      return candidate;
    }
    remove_created(candidate);
  }
  errno = EEXIST;
  return "";
}

std::string ResultFileStream::close_and_check(const std::string& path, bool remove_unsaved) {
  if (!is_open()) return "it was not created";
  flush();
  std::string why;
  if (buffer_.error()) why = reason("writing it failed", buffer_.error());
  struct stat open_file {};
  struct stat at_path {};
  if (why.empty()) {
    if (::fstat(buffer_.fd(), &open_file) != 0)
      why = reason("it cannot be checked", errno);
    else if (open_file.st_nlink == 0)
      why = "it was deleted while the run went on (was its directory removed?)";
    else if (stat_path(path, at_path) != 0)
      why = reason("it is no longer at that path", errno);
    else if (at_path.st_dev != open_file.st_dev || at_path.st_ino != open_file.st_ino)
      why = "another file has taken its place at that path";
    else
      why = changed_in_place(buffer_.fd(), buffer_.bytes_written(), buffer_.checksum());
  }
  const int fd = buffer_.fd();
  if (!why.empty() && remove_unsaved) remove_if_still_at(path, fd);
  buffer_.attach(-1);
  setstate(std::ios::badbit);
  if (::close(fd) != 0 && why.empty()) why = reason("closing it failed", errno);
  return why;
}

}  // namespace frame
