// A JSON document written member by member, two spaces an indent: always valid, whatever the
// bytes of its texts, and every double written so that it reads back as the same double.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace frame {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The next value's name inside an object.
  void key(std::string_view name);
  // Bytes that are not UTF-8 become the characters of their values (report_texts::as_utf8).
  void string(std::string_view bytes);
  void null();
  void boolean(bool value);
  void integer(long long value);
  // Shortest form that reads back as the same double; null when not finite.
  void number(double value);
  // The document, with a final newline once the outermost value is closed.
  std::string text() const;

 private:
  void before_value();
  void close(char bracket);
  struct Level {
    int members = 0;
    bool after_key = false;
  };
  std::vector<Level> levels_;
  std::string out_;
};

// text as a JSON string literal, quotes included; text must be valid UTF-8.
std::string json_quoted(std::string_view text);

}  // namespace frame
