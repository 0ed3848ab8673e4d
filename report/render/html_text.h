// Text from a file as HTML holds it: valid UTF-8 whatever bytes it has, markup escaped, so that a
// host or file name is always shown as text and never read as a tag or an attribute's end.
#pragma once

#include <string>

namespace benchreport {

// The bytes as valid UTF-8 (as_utf8) with & < > and " escaped, control characters (which XML 1.0
// text cannot hold) as spaces, and with `apostrophe` ' escaped too: safe in an element's text and
// in a quoted attribute value, of SVG and of HTML.
std::string markup_escaped(const std::string& bytes, bool apostrophe);

// markup_escaped with ' escaped: for the page, whose attributes may be quoted either way.
inline std::string html_escaped(const std::string& bytes) { return markup_escaped(bytes, true); }

// An SVG coordinate, to a tenth of a pixel.
std::string coordinate(double value);

// A number for a data- attribute, as benchreport's JSON gives it: the shortest text that reads
// back as the same double, "null" for an infinity or NaN.
std::string data_number(double value);

}  // namespace benchreport
