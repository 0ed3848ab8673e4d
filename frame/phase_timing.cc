#include "phase_timing.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "run_guard.h"

namespace frame {

void out_of_memory(const WorkloadBinding& w) {
  // Plain stdio on a buffer of the stack, and the reserve given back: the heap has just failed.
  release_memory_reserve();
  const report_texts::WorkloadTexts& t = w.texts;
  char message[1024];
  int length =
      std::snprintf(message, sizeof message, "%s: rank %d ran out of memory in \"%s\": it needs %s",
                    program().name, iproc, t.title, t.memory_needed);
  if (t.beside_blocks_of && length >= 0 && static_cast<std::size_t>(length) < sizeof message)
    length += std::snprintf(message + length, sizeof message - static_cast<std::size_t>(length),
                            " beside the blocks that \"%s\" keeps", t.beside_blocks_of->title);
  std::fprintf(stderr, "%s.\n", message);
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
