#include "given_sides.h"

#include <iostream>

#include "history_command.h"
#include "history_side.h"
#include "number_text.h"
#include "side_names.h"

namespace benchreport {

void add_side_options(CLI::App& command, SideOptions& sides) {
  command
      .add_option("--names", sides.names,
                  "the sides' names in every line, as A,B (A,B,C for three sides)")
      ->type_name("A,B");
  command.add_flag("--all-pairs", sides.all_pairs,
                   "with more than two sides, each side against each later one, not only "
                   "against A");
}

GivenSides read_given_sides(const char* command, const std::vector<std::string>& a,
                            const Given& given, const SideOptions& sides, const ReadOptions& read,
                            bool& any_left_out) {
  const std::vector<std::vector<std::string>> given_sides = sides_given(command, a, given.others);
  GivenSides out;
  out.names = given.command.count("--names") ? side_names(sides.names, given_sides.size())
                                             : default_side_names(given_sides.size());
  std::vector<std::vector<std::string>> files(given_sides.size());
  std::vector<std::vector<HistorySide>> stored(given_sides.size());
  for (std::size_t i = 0; i < given_sides.size(); ++i)
    for (const std::string& word : given_sides[i])
      if (names_history(word))
        stored[i].push_back(history_side(word));
      else
        files[i].push_back(word);
  out.runs = read_sides(files, read, any_left_out);
  for (std::size_t i = 0; i < out.runs.size(); ++i)
    for (const HistorySide& h : stored[i]) {
      const std::vector<ResultFile> runs =
          selected_runs(distinct_runs(HistoryStore(h.path, false), std::cerr), h.filter);
      if (runs.empty())
        throw InputError(std::string(command) + ": " + out.names[i] + "'s history \"" +
                         terminal_text(h.path) + "\" holds no run that its filters select");
      out.runs[i].insert(out.runs[i].end(), runs.begin(), runs.end());
      out.histories.push_back(h.path);
    }
  return out;
}

}  // namespace benchreport
