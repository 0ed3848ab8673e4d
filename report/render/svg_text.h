// Text on the chart's fixed canvas: its estimated extent, names shortened in the middle and
// lines wrapped to a width, so that no text leaves the canvas or runs into another.
#pragma once

#include <string>
#include <vector>

namespace benchreport {

// Estimated advance of a character of the chart's font (DejaVu Sans) in ems: a little above
// its average, so that an estimate is seldom short.
inline constexpr double regular_em = 0.64, bold_em = 0.72;

// The characters (code points) of valid UTF-8 text.
std::size_t characters(const std::string& utf8);

// The estimated width in pixels of the text at that font size.
double text_width(const std::string& utf8, double size, bool bold = false);

// The text in at most `most` characters: beyond, its start and its end with "…" between them, so
// that names differing only in the middle (cn001... and cn002...) stay apart.
std::string shortened_in_the_middle(const std::string& utf8, std::size_t most);

// The pieces joined into lines no wider than `room` pixels, each piece whole where it fits on a
// line and shortened in the middle where it alone is wider; pieces carry their own separators.
std::vector<std::string> wrapped(const std::vector<std::string>& pieces, double room, double size,
                                 bool bold = false);

}  // namespace benchreport
