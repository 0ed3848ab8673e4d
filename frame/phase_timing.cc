#include "phase_timing.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "run_guard.h"

namespace frame {

void out_of_memory(const WorkloadBinding& w) {
  // Plain stdio and a buffer of the stack, and the reserve given back: the heap has just failed.
  release_memory_reserve();
  const report_texts::WorkloadTexts& t = w.texts;
  char beside[256] = "";
  if (t.beside_blocks_of)
    std::snprintf(beside, sizeof beside, " beside the blocks that \"%s\" keeps",
                  t.beside_blocks_of->title);
  // One call, so that the line leaves in one write.
  std::fprintf(stderr, "%s: rank %d ran out of memory in \"%s\": it needs %s%s.\n", program().name,
               iproc, t.title, t.memory_needed, beside);
  // The launcher ends the job at MPI_Abort: hydra drops what it has not yet read from the
  // rank's standard error, so it gets a moment to pass the message on.
  const timespec pass_on{0, 250'000'000};
  nanosleep(&pass_on, nullptr);
  // MPI_Abort ends rank 0 without its interruption handler; an empty record must not stay.
  remove_unfinished_record();
  MPI_Abort(MPI_COMM_WORLD, EXIT_FAILURE);
  std::abort();  // MPI_Abort does not return
}

}  // namespace frame
