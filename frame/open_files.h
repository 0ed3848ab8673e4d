// The limit on open files: rank 0 holds a connection to every rank on another host, and once its
// limit is reached it keeps failing to accept the next one, so a job across hosts hangs.
#pragma once

#include <sys/resource.h>

namespace frame {

// What rank 0 holds besides its connections to ranks on other hosts: its standard streams, the
// result file and run record, and MPI's own (launcher and shared-memory channels, listening
// sockets), with room for a larger MPI stack.
constexpr long open_files_margin = 64;

// Before MPI_Init, every rank: the soft limit on open files raised to the hard limit. Silent; a
// limit that cannot be raised stays as it was.
void raise_open_files_limit();

// Rank 0: when the job has ranks on other hosts and its limit on open files is below what they
// need (a file for each, plus the margin), one line on standard error of what it needs, what it
// has and how to raise it. The run goes on. A job on one host, a singleton too, gets no warning.
// The ranks on rank 0's host are those the launcher counts (OMPI_COMM_WORLD_LOCAL_SIZE, else
// MPI_LOCALNRANKS); without a usable count, all of a one-node Slurm step, else rank 0 alone.
// Nothing here waits for another rank: the workers are already running.
void warn_if_open_files_limit_is_short(int ranks);

}  // namespace frame
