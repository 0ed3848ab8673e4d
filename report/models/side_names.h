// The names compare gives its two sides in every line: A and B, or a site's own (--names).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace benchreport {

struct SideNames {
  std::string a = "A", b = "B";
};

// "openmpi,mpich": two names apart by one comma. Throws InputError when it is not two names,
// either is empty, the two are the same, or one holds a control character or a byte that is
// not UTF-8: a name is printed as it is, on lines a terminal shows.
SideNames side_names(std::string_view text);

// The same for `count` sides, "openmpi,mpich,intel": count names apart by commas, each its own.
std::vector<std::string> side_names(std::string_view text, std::size_t count);

// Without --names: A, B, C, ..., Z, then "side 27" and on.
std::vector<std::string> default_side_names(std::size_t count);

}  // namespace benchreport
