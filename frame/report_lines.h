// Report lines: the two output streams of rank 0 and the shapes of the lines written to them.
#pragma once

#include <ostream>
#include <string>

namespace frame {

// Rank 0 writes every report line to the console first and then to the result file.
enum Stream : int { console = 0, file = 1 };
inline constexpr Stream both_streams[] = {console, file};

// A text that may read differently on the console and in the result file.
struct StreamText {
  constexpr StreamText(const char* both) : text{both, both} {}
  constexpr StreamText(const char* on_console, const char* in_file) : text{on_console, in_file} {}
  constexpr const char* operator[](Stream s) const { return text[s]; }
  const char* text[2];
};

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

}  // namespace frame
