// Where benchreport writes what it was asked for: standard output, or the file -o names, which
// is never replaced by something else than what it is.
#pragma once

#include <string>
#include <vector>

namespace benchreport {

// Writes all of text to the file descriptor; throws with the write's error.
void write_all(int fd, const std::string& text, const std::string& what);

// "-" is standard output. A symbolic link is followed to its target; a FIFO or a character
// device is written through; a regular file (or a new one) is replaced at once, by a temporary
// file in the same directory renamed over it, keeping its mode. Anything else is refused, and
// so is an output that is one of the inputs (InputError).
void write_output(const std::string& path, const std::string& text,
                  const std::vector<std::string>& inputs);

}  // namespace benchreport
