#include "phase_timing.h"

#include <cstdio>
#include <cstdlib>

#include "run_guard.h"

namespace frame {

void out_of_memory(const WorkloadBinding& w) {
  // Plain stdio, and the reserve given back: the heap has just failed.
  release_memory_reserve();
  const report_texts::WorkloadTexts& t = w.texts;
  std::fprintf(stderr, "%s: rank %d ran out of memory in \"%s\": it needs %s", program().name,
               iproc, t.title, t.memory_needed);
  if (t.beside_blocks_of)
    std::fprintf(stderr, " beside the blocks that \"%s\" keeps", t.beside_blocks_of->title);
  std::fprintf(stderr, ".\n");
  // MPI_Abort ends rank 0 without its interruption handler; an empty record must not stay.
  remove_unfinished_record();
  MPI_Abort(MPI_COMM_WORLD, EXIT_FAILURE);
  std::abort();  // MPI_Abort does not return
}

}  // namespace frame
