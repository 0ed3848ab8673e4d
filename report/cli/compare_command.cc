#include "compare_command.h"

#include "comparison.h"
#include "number_text.h"

namespace benchreport {

void define_compare(CLI::App& command, CompareOptions& o) {
  command.add_option("A", o.files, "A's result files, console copies, directories of them, or -")
      ->required();
  add_json(command, o.as_json);
  auto* fail = command.add_flag(
      "--fail-on-regression", o.fail_on_regression,
      "exit status 4 when B (any later side) is significantly below A, the baseline, (after "
      "Holm) by more than --min-effect, else 5 when a verdict against A is too few runs to "
      "decide");
  command
      .add_option("--min-effect", o.min_effect,
                  "the smallest loss of B's median against A's, in per cent, that fails")
      ->default_val(5)
      ->check(
          number_in([](double v) { return v >= 0 && v < 100; }, "a per cent from 0 to below 100"))
      ->type_name("P")
      ->needs(fail);
  add_side_options(command, o.sides);
  add_read_options(command, o.read);
}

Outcome run_compare(const CompareOptions& o, const Given& given) {
  Outcome outcome;
  const GivenSides sides =
      read_given_sides("compare", o.files, given, o.sides, o.read, outcome.input_failed);
  Comparison comparison = compare_sides(sides.runs, sides.names, o.sides.all_pairs);
  if (o.fail_on_regression) check_regressions(comparison, o.min_effect / 100);
  print(rendered(comparison, o.as_json));
  outcome.regressed = comparison.regressions() > 0;
  outcome.undecided = o.fail_on_regression && comparison.undecided() > 0;
  return outcome;
}

}  // namespace benchreport
