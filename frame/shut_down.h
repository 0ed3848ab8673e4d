// Shutdown: the end of the result file, where it was saved, the wait for Enter, leaving the job.
#pragma once

#include <cstddef>
#include <string>

namespace frame {

// Ends the run on every rank; returns main's exit status: 0, or non-zero on
// rank 0 when the result file could not be saved.
int shut_down();

// The result file's full path: the start-up working directory, "//", the file
// name; the file name alone when the working directory was not known.
std::string result_file_path(const char* working_directory, const char* file_name,
                             std::size_t capacity);

}  // namespace frame
