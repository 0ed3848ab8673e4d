#include "side_names.h"

#include "number_text.h"
#include "result_file.h"

namespace benchreport {

SideNames side_names(std::string_view text) {
  const std::string given = "--names \"" + terminal_text(text) + "\": ";
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
    throw InputError(given + "give two names apart by one comma, as A,B; a name has no comma");
  SideNames names{std::string(text.substr(0, comma)), std::string(text.substr(comma + 1))};
  if (names.a.empty() || names.b.empty()) throw InputError(given + "a name is empty");
  if (names.a == names.b) throw InputError(given + "the two sides need names of their own");
  for (const std::string& name : {names.a, names.b})
    if (terminal_text(name) != name)
      throw InputError(given + "a name holds a control character or a byte that is not UTF-8");
  return names;
}

std::vector<std::string> default_side_names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i)
    names.push_back(i < 26 ? std::string(1, char('A' + i)) : "side " + std::to_string(i + 1));
  return names;
}

std::vector<std::string> side_names(std::string_view text, std::size_t count) {
  if (count == 2) {
    SideNames two = side_names(text);
    return {two.a, two.b};
  }
  const std::string given = "--names \"" + terminal_text(text) + "\": ";
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    names.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (names.size() != count)
    throw InputError(given + "give " + std::to_string(count) +
                     " names apart by commas, one a side; a name has no comma");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) throw InputError(given + "a name is empty");
    if (terminal_text(names[i]) != names[i])
      throw InputError(given + "a name holds a control character or a byte that is not UTF-8");
    for (std::size_t j = 0; j < i; ++j)
      if (names[j] == names[i]) throw InputError(given + "each side needs a name of its own");
  }
  return names;
}

}  // namespace benchreport
