#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "utf8_text.h"

namespace frame {

std::string json_quoted(std::string_view text) {
  std::string q = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        q += "\\\"";
        break;
      case '\\':
        q += "\\\\";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\t':
        q += "\\t";
        break;
      case '\r':
        q += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          q += escaped;
        } else {
          q += c;
        }
    }
  }
  return q + "\"";
}

void JsonWriter::before_value() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.after_key) {
    level.after_key = false;
    return;
  }
  out_ += level.members++ ? ",\n" : "\n";
  out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::close(char bracket) {
  const bool empty = levels_.back().members == 0;
  levels_.pop_back();
  if (!empty) {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
  }
  out_ += bracket;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  levels_.push_back({});
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({});
}

void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  before_value();
  out_ += json_quoted(report_texts::as_utf8(name)) + ": ";
  levels_.back().after_key = true;
}

void JsonWriter::string(std::string_view bytes) {
  before_value();
  out_ += json_quoted(report_texts::as_utf8(bytes));
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::integer(long long value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::number(double value) {
  if (!std::isfinite(value)) return null();
  before_value();
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, written.ptr);
}

std::string JsonWriter::text() const { return levels_.empty() ? out_ + "\n" : out_; }

}  // namespace frame
