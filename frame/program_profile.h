// The fixed values by which one program's start-up, banner and shutdown differ from the other's.
#pragma once

#include <cstddef>

#include "report_lines.h"

namespace frame {

struct ProgramProfile {
  const char* name;                // the program's own name, for messages on standard error
  const char* result_file_format;  // sprintf format of three %s: zone, asctime text, processor name
  StreamText title;                // first banner line (console, file)
  int banner_empty_lines;          // console lines between the support line and "Thread(s): "
  std::size_t path_capacity;       // characters reserved for the result file's full path
  bool empty_line_before_path;     // one more console line before the path line
};

}  // namespace frame
