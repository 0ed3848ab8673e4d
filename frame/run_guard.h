// What keeps rank 0's last word sayable when a run goes wrong: a memory reserve for the
// out-of-memory message and the abort, and a message when the run is interrupted.
#pragma once

#include <string>

namespace frame {

// Mapped at start-up without touching its pages, released when an allocation fails, so that the
// message and MPI_Abort have memory to work with.
void keep_memory_reserve();
void release_memory_reserve();

// Rank 0: SIGINT, SIGTERM and SIGHUP print, async-signal-safely, what became of the result file
// and of the run record, then end the process with the same signal.
void guard_against_interruption();

// What the interruption message says of the result file from now on.
void interruption_leaves_file_incomplete(const std::string& path);
void interruption_leaves_file_complete(const std::string& path);
void interruption_leaves_no_file();

// What becomes of the run record: until it is complete an interruption removes the record file
// (name as it was created, in the working directory) and says no record was written; once
// complete, the message names it. Without a record file it says none was written.
void interruption_removes_record(const std::string& name);
void interruption_leaves_record_complete(const std::string& path);
void interruption_leaves_no_record();

// Removes the record file while it is not complete, as an interruption would: for a run that
// ends by MPI_Abort.
void remove_unfinished_record();

}  // namespace frame
