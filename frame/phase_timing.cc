#include "phase_timing.h"

#include <cstdio>
#include <cstdlib>

#include "multi_phase_report.h"

namespace frame {

void out_of_memory(const Workload& w) {
  // Plain stdio: the heap has just failed.
  std::fprintf(stderr, "%s: rank %d ran out of memory in \"%s\": it needs %s.\n", program().name,
               iproc, w.title, w.memory_needed);
  MPI_Abort(MPI_COMM_WORLD, EXIT_FAILURE);
  std::abort();  // MPI_Abort does not return
}

void report_single_phase(const Workload& w) {
  const SinglePhaseGlobals& g = *w.single;
  for (Stream s : both_streams) {
    value_line(s, "The system spent: ", g.spent, " Secs. ");
    value_line(s, "It was: ", g.result / rate_scale, w.texts.unit[s]);
    mb_line(s, w, g.result);
  }
  for (Stream s : both_streams) text_line(s, "");
}

}  // namespace frame
