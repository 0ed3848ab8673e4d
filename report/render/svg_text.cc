// Widths are estimates from a character count: the chart does not measure its font, it keeps a
// margin instead.
#include "svg_text.h"

#include <cmath>

namespace benchreport {

namespace {

// Bytes after the first of a multi-byte character have 10 as their top two bits, so skipping them
// counts "é" (C3 A9) once.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text up to its nth character, and from it.
std::size_t offset_of(const std::string& utf8, std::size_t nth) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < utf8.size(); ++at)
    if (!continuation(utf8[at]) && seen++ == nth) return at;
  return utf8.size();
}

}  // namespace

std::size_t characters(const std::string& utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += !continuation(c);
  return count;
}

double text_width(const std::string& utf8, double size, bool bold) {
  return static_cast<double>(characters(utf8)) * size * (bold ? bold_em : regular_em);
}

std::string shortened_in_the_middle(const std::string& utf8, std::size_t most) {
  const std::size_t count = characters(utf8);
  if (count <= most) return utf8;
  // Below three there is no room for "…" with a character on both sides, so the start alone is
  // kept.
  if (most < 3) return utf8.substr(0, offset_of(utf8, most));
  // The "…" takes one place and the head gets the odd one: at most 10 gives tail 4, head 5,
  // together 10.
  const std::size_t tail = (most - 1) / 2, head = most - 1 - tail;
  return utf8.substr(0, offset_of(utf8, head)) + "\u2026" +
         utf8.substr(offset_of(utf8, count - tail));
}

std::vector<std::string> wrapped(const std::vector<std::string>& pieces, double room, double size,
                                 bool bold) {
  const auto fits = [&](const std::string& s) { return text_width(s, size, bold) <= room; };
  const std::size_t most_characters =
      static_cast<std::size_t>(std::floor(room / (size * (bold ? bold_em : regular_em))));
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& piece : pieces) {
    // A piece's trailing separator counts towards the width here, though it is cut when the line
    // is closed.
    if (fits(line + piece)) {
      line += piece;
      continue;
    }
    if (!line.empty()) lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    // A piece wider than a whole line is cut to the characters that fit: room 100 at size 12,
    // regular, is 100 / 7.68, so 13.
    line = fits(piece) ? piece : shortened_in_the_middle(piece, most_characters);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace benchreport
