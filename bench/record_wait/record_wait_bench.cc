// What a worker's wait for the run record's gather costs, against the wait in MPI_Finalize that
// it replaces: each worker gets there at once, rank 0 only after a few seconds (as after its
// single phases), and each worker prints the CPU time it used while it waited.
// "blocking" is what a plain MPI_Gather would cost instead.
//   mpirun -n N record_wait_bench finalize|gather|blocking [seconds]
#include <mpi.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "facts_gathering.h"
#include "rank_facts.h"
#include "start_up.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  MPI_Comm_size(MPI_COMM_WORLD, &frame::nproc);
  MPI_Comm_rank(MPI_COMM_WORLD, &frame::iproc);
  const char* const mode = argc > 1 ? argv[1] : "finalize";
  const unsigned rank_zero_late = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 5;
  MPI_Get_processor_name(frame::proc_name, &frame::nameLength);
  if (frame::iproc == 0) sleep(rank_zero_late);
  const double cpu_start = cpu_seconds(), wall_start = wall_seconds();
  const frame::RankFacts mine = frame::read_rank_facts(frame::iproc, frame::proc_name);
  if (std::strcmp(mode, "gather") == 0) frame::gather_rank_facts(mine);
  if (std::strcmp(mode, "blocking") == 0) {
    std::vector<frame::RankFacts> all(frame::iproc == 0 ? frame::nproc : 0);
    MPI_Gather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, 0, MPI_COMM_WORLD);
  }
  MPI_Finalize();
  const double cpu = cpu_seconds() - cpu_start, wall = wall_seconds() - wall_start;
  if (frame::iproc != 0)
    std::printf("%-8s worker %d: waited %.2f s, CPU %.3f s (%.1f %% of a core)\n", mode,
                frame::iproc, wall, cpu, 100 * cpu / wall);
  return 0;
}
