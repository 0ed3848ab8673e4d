#include "report_lines.h"

#include <iostream>

namespace frame {

using namespace report_texts;

ResultFileStream fout;

std::ostream& out(Stream s) { return s == report_texts::console ? std::cout : fout; }

void text_line(Stream s, const std::string& text) { out(s) << text << std::endl; }

void text_lines(std::initializer_list<const char*> lines) {
  for (Stream s : both_streams)
    for (const char* line : lines) text_line(s, line);
}

void empty_lines(int n) {
  for (Stream s : both_streams)
    for (int i = 0; i < n; ++i) text_line(s, "");
}

void mb_line(Stream s, const WorkloadTexts& w, double rate) {
  if (w.mb_factor == 0.0) return;
  value_line(s, mb_label, megabytes_per_second(rate, w.mb_factor), mb_unit);
}

std::string worker_prefix(int rank, const std::string& name) {
  return worker_label + std::to_string(rank) + " " + worker_host_mark + name + " ";
}

void phase_lines(Stream s, const std::string& prefix, const char* elapsed_label, double seconds,
                 double rate, const WorkloadTexts& w) {
  value_line(s, prefix + elapsed_label, seconds, seconds_unit);
  value_line(s, prefix + rate_label, rate / rate_scale, w.unit[s]);
  mb_line(s, w, rate);
}

}  // namespace frame
