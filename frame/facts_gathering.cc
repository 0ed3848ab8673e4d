#include "facts_gathering.h"

#include <mpi.h>

#include <ctime>

#include "start_up.h"

namespace frame {

namespace {

template <class Fixed>
std::vector<Fixed> gathered(const Fixed& mine) {
  std::vector<Fixed> all(iproc == 0 ? static_cast<std::size_t>(nproc) : 0);
  MPI_Request request;
  MPI_Igather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, 0, MPI_COMM_WORLD,
              &request);
  if (iproc == 0) {
    MPI_Wait(&request, MPI_STATUS_IGNORE);
    return all;
  }
  const timespec millisecond{0, 1000000};
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) break;
    nanosleep(&millisecond, nullptr);
  }
  return all;
}

}  // namespace

std::vector<RankFacts> gather_rank_facts(const RankFacts& mine) { return gathered(mine); }

std::vector<RankChecks> gather_rank_checks(const RankChecks& mine) { return gathered(mine); }

}  // namespace frame
