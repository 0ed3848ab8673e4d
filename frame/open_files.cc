#include "open_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <mpi.h>

#include "start_up.h"

namespace frame {

namespace {

// The launcher's count of this host's ranks, or 0 when it gives none that fits the job.
int local_ranks(int ranks) {
  for (const char* variable : {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    char* end = nullptr;
    errno = 0;
    const long local = std::strtol(value, &end, 10);
    if (*end || errno || local < 1 || local > ranks) return 0;
    return static_cast<int>(local);
  }
  return 0;
}

int ranks_on_other_hosts(int ranks, int sharing_memory) {
  const int local = local_ranks(ranks);
  return ranks - (local > 0 ? local : sharing_memory);
}

}  // namespace

void raise_open_files_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

int ranks_sharing_memory() {
  MPI_Comm host;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &host);
  int size = 1;
  MPI_Comm_size(host, &size);
  MPI_Comm_free(&host);
  return size;
}

void warn_if_open_files_limit_is_short(int ranks, int sharing_memory) {
  // A job on one host, a singleton included, holds no connection to another host: nothing hangs.
  const int remote = ranks_on_other_hosts(ranks, sharing_memory);
  if (remote <= 0) return;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return;
  const long needed = remote + open_files_margin;
  const long limit = static_cast<long>(files.rlim_cur);
  if (limit >= needed) return;
  std::fprintf(stderr,
               "%s: rank 0 needs up to %ld open files, one for each of the %d ranks on other "
               "hosts and %ld of its own, but its limit is %ld: past it a job across hosts hangs. "
               "Raise the hard limit before starting the job (ulimit -n %ld in the shell that "
               "starts it; under Slurm, PropagateResourceLimits passes the submitting shell's "
               "limit on, up to slurmd's own); the run goes on.\n",
               program().name, needed, remote, open_files_margin, limit, needed);
}

}  // namespace frame
