// Shutdown: the end of the result file, every rank's facts to rank 0, the result file checked, the
// run record, where the file was saved, the wait for Enter, leaving the job.
#pragma once

#include "rank_checks.h"

namespace frame {

// Ends the run on every rank; returns main's exit status: 0, or non-zero on
// rank 0 when the result file could not be saved (the run record never changes it). The check,
// when given, runs on every rank after the facts' gather, outside every timed interval.
int shut_down(RankCheck check = nullptr);

}  // namespace frame
