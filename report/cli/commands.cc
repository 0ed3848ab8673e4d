#include "commands.h"

namespace benchreport {

namespace {

constexpr ExitStatus statuses[] = {
    {written, "written, and every check asked for passed"},
    {output_error, "the output could not be written"},
    {input_error,
     "an input that is not a faithful result file or console copy (with --keep-going: one was "
     "left out), a history that cannot be used (damaged, locked, not a history, or read-only for "
     "record), or a command line that cannot work"},
    {hosts_flagged, "(hosts) a host is flagged"},
    {regression_found,
     "(compare --fail-on-regression) B is significantly below A; with more sides, a later side "
     "significantly below the baseline (A)"},
    {regression_found, "(history --fail-on-change) a series' latest segment is a significant loss"},
    {could_not_judge,
     "(compare --fail-on-regression) no regression, but a verdict is too few runs to decide "
     "(with more sides, a verdict of a later side against the baseline)"},
    {could_not_judge,
     "(hosts) no host flagged, but a program has fewer runs than --min-runs, or --reference "
     "names it but covers none of its runs"},
    {could_not_judge,
     "(history --fail-on-change) no loss, but a series is too short for a change to be found, or "
     "no run matches"},
};

}  // namespace

const char* const exit_status_order =
    "when several apply, 1 comes first, then 2, then 3 or 4, then 5";

std::span<const ExitStatus> exit_statuses() { return statuses; }

int exit_status(const Outcome& o) {
  // Nothing to read matters first; a run left out, then, makes what was written incomplete.
  if (o.output_failed) return output_error;
  if (o.input_failed) return input_error;
  if (o.flagged) return hosts_flagged;
  if (o.regressed) return regression_found;
  if (o.undecided) return could_not_judge;
  return written;
}

}  // namespace benchreport
