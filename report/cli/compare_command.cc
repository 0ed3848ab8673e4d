#include "compare_command.h"

#include "comparison.h"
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
  command.add_option("--names", o.names, "the two sides' names in every line, as A,B")
      ->type_name("A,B");
  add_read_options(command, o.read);
}

Outcome run_compare(const CompareOptions& o, const Given& given) {
  const SideNames names = given.command.count("--names") ? side_names(o.names) : SideNames{};
  Outcome outcome;
  const auto sides = read_sides({o.files, given.others}, o.read, outcome.input_failed);
  Comparison comparison = compare_runs(sides[0], sides[1], names);
  if (o.fail_on_regression) check_regressions(comparison, o.min_effect / 100);
  print(rendered(comparison, o.as_json));
  outcome.regressed = comparison.regressions() > 0;
  outcome.undecided = o.fail_on_regression && comparison.undecided() > 0;
  return outcome;
}

}  // namespace benchreport
