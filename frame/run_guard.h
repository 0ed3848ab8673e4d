// What keeps rank 0's last word sayable when a run goes wrong: a memory reserve for the
// out-of-memory message and the abort, and a message when the run is interrupted.
#pragma once

#include <string>

namespace frame {

// Allocated at start-up, released when an allocation fails, so that the message and MPI_Abort
// have memory to work with.
void keep_memory_reserve();
void release_memory_reserve();

// Rank 0: SIGINT, SIGTERM and SIGHUP print, async-signal-safely, what became of the result file, then
// end the process with the same signal.
void guard_against_interruption();

// What the interruption message says from now on.
void interruption_leaves_file_incomplete(const std::string& path);
void interruption_leaves_file_complete(const std::string& path);
void interruption_leaves_no_file();

}  // namespace frame
