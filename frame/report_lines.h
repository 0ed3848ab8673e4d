// Report lines: rank 0's two output streams and the shape of every line written to them.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>

#include "report_texts.h"
#include "result_file_stream.h"

namespace frame {

using report_texts::both_streams;
using report_texts::Stream;
using report_texts::StreamText;
using report_texts::WorkloadTexts;

extern ResultFileStream fout;  // the result file

// The console or the result file.
std::ostream& out(Stream s);

// Write one line and flush it at once.
void text_line(Stream s, const std::string& text);

// text + value + after, as one line, in the stream's default number format.
template <class Value>
void value_line(Stream s, const std::string& text, Value value, const char* after) {
  out(s) << text << value << after << std::endl;
}

// Write the same lines to both streams ("" is an empty line), console first.
void text_lines(std::initializer_list<const char*> lines);

// n empty lines on both streams, console first.
void empty_lines(int n);

// "Conventionally, it was: " and the MB/sec value of a rate, for workloads that count bytes.
void mb_line(Stream s, const WorkloadTexts& w, double rate);

// "Thread:<rank> @<name> ", the opening of every line about one worker.
std::string worker_prefix(int rank, const std::string& name);

// The elapsed and rate lines of one phase (and its MB/sec line), each opened by prefix: empty for
// rank 0's single phase, the worker's prefix for a worker.
void phase_lines(Stream s, const std::string& prefix, const char* elapsed_label, double seconds,
                 double rate, const WorkloadTexts& w);

}  // namespace frame
