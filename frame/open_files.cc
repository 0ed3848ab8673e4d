#include "open_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Without the launcher's count, a Slurm step on one node holds no other host; else rank 0 cannot
// tell, and counts every other rank as on another host.
int ranks_on_other_hosts(int ranks) {
  if (const int local = local_ranks(ranks); local > 0) return ranks - local;
  const char* nodes = std::getenv("SLURM_STEP_NUM_NODES");
  if (nodes && std::string(nodes) == "1") return 0;
  return ranks - 1;
}

}  // namespace

void raise_open_files_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

void warn_if_open_files_limit_is_short(int ranks) {
  // A job on one host, a singleton included, holds no connection to another host: nothing hangs.
  const int remote = ranks_on_other_hosts(ranks);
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
