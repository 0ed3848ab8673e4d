#include "report_lines.h"

#include <iostream>

#include "start_up.h"

namespace frame {

std::ostream& out(Stream s) { return s == console ? std::cout : fout; }

void text_line(Stream s, const std::string& text) { out(s) << text << std::endl; }

void text_lines(std::initializer_list<const char*> lines) {
  for (Stream s : both_streams)
    for (const char* line : lines) text_line(s, line);
}

}  // namespace frame
