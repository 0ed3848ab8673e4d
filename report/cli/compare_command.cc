#include "compare_command.h"

#include <iostream>

#include "comparison.h"
#include "history_command.h"
#include "history_side.h"
#include "number_text.h"
#include "side_names.h"

namespace benchreport {

void define_compare(CLI::App& command, CompareOptions& o) {
  command.add_option("A", o.files, "A's result files, console copies, directories of them, or -")
      ->required();
  add_json(command, o.as_json);
  auto* fail = command.add_flag(
      "--fail-on-regression", o.fail_on_regression,
      "exit status 4 when B is significantly below A (after Holm) by more than --min-effect, "
      "else 5 when a verdict is too few runs to decide");
  command
      .add_option("--min-effect", o.min_effect,
                  "the smallest loss of B's median against A's, in per cent, that fails")
      ->default_val(5)
      ->check(
          number_in([](double v) { return v >= 0 && v < 100; }, "a per cent from 0 to below 100"))
      ->type_name("P")
      ->needs(fail);
  command
      .add_option("--names", o.names,
                  "the sides' names in every line, as A,B (A,B,C for three sides)")
      ->type_name("A,B");
  command.add_flag("--all-pairs", o.all_pairs,
                   "with more than two sides, each side against each later one, not only "
                   "against A");
  add_read_options(command, o.read);
}

Outcome run_compare(const CompareOptions& o, const Given& given) {
  const std::vector<std::vector<std::string>> given_sides =
      sides_given("compare", o.files, given.others);
  const std::vector<std::string> names = given.command.count("--names")
                                             ? side_names(o.names, given_sides.size())
                                             : default_side_names(given_sides.size());
  // Files are read together, so that one run given on two sides is known; history sides after.
  std::vector<std::vector<std::string>> files(given_sides.size());
  std::vector<std::vector<HistorySide>> stored(given_sides.size());
  for (std::size_t i = 0; i < given_sides.size(); ++i)
    for (const std::string& word : given_sides[i])
      if (names_history(word))
        stored[i].push_back(history_side(word));
      else
        files[i].push_back(word);
  Outcome outcome;
  auto sides = read_sides(files, o.read, outcome.input_failed);
  for (std::size_t i = 0; i < sides.size(); ++i)
    for (const HistorySide& h : stored[i]) {
      const std::vector<ResultFile> runs =
          selected_runs(distinct_runs(HistoryStore(h.path, false), std::cerr), h.filter);
      if (runs.empty())
        throw InputError("compare: " + names[i] + "'s history \"" + terminal_text(h.path) +
                         "\" holds no run that its filters select");
      sides[i].insert(sides[i].end(), runs.begin(), runs.end());
    }
  Comparison comparison = compare_sides(sides, names, o.all_pairs);
  if (o.fail_on_regression) check_regressions(comparison, o.min_effect / 100);
  print(rendered(comparison, o.as_json));
  outcome.regressed = comparison.regressions() > 0;
  outcome.undecided = o.fail_on_regression && comparison.undecided() > 0;
  return outcome;
}

}  // namespace benchreport
