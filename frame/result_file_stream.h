// The result file as rank 0 writes it: created only under a name that no other run holds, every
// failed write remembered with its reason, and claimed as saved only once it is closed and still
// where the path line says it is, holding exactly what the run wrote.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace frame {

// A stream buffer over a file descriptor that remembers the error of the first failed write,
// and how many bytes it wrote and their checksum, so that the file can be read back against them.
class DescriptorBuffer : public std::streambuf {
 public:
  DescriptorBuffer();
  void attach(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  unsigned long long bytes_written() const { return bytes_written_; }
  std::uint64_t checksum() const { return checksum_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool write_out();
  int fd_ = -1;
  int error_ = 0;
  unsigned long long bytes_written_ = 0;
  std::uint64_t checksum_;
  std::array<char, 4096> buffer_;
};

class ResultFileStream : public std::ostream {
 public:
  ResultFileStream();
  ResultFileStream(const ResultFileStream&) = delete;
  ResultFileStream& operator=(const ResultFileStream&) = delete;

  // Creates the file exclusively under name or, when that is taken, under name with " (2)",
  // " (3)", ... before its extension, the first that is free. Returns the name used, or "" with
  // errno set when no file could be created.
  std::string create(const std::string& name, const std::string& extension);

  // As create(), and beside the file its companion, created exclusively by companion under the
  // same name with companion_extension for extension. A number whose companion name is taken is
  // given up, its file removed again, for the next: the two names always pair. When the file
  // was created but its companion could not be (a name too long by the extension's length),
  // the file is kept and companion_error holds the reason's errno; otherwise it is 0.
  std::string create_with_companion(const std::string& name, const std::string& extension,
                                    ResultFileStream& companion,
                                    const std::string& companion_extension, int& companion_error);

  // Creates the file exclusively under exactly this name; false with errno set when it cannot.
  bool create_exactly(const std::string& name);
  bool is_open() const { return buffer_.fd() >= 0; }

  // Flushes and closes the file, then checks that it is still linked, still at path, and holds
  // exactly the bytes written (another program may have truncated or overwritten it in place).
  // Returns why the results are not saved, or "" when they are. With remove_unsaved, a file
  // that fails the check is also removed while path still names it, so that nothing half
  // written is left to be read.
  std::string close_and_check(const std::string& path, bool remove_unsaved = false);

 private:
  // Closes a file just created, before anything was written, and removes it again.
  void remove_created(const std::string& name);
  DescriptorBuffer buffer_;
};

}  // namespace frame
