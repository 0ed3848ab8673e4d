// Preloaded into procbench or membench for the growth measurement: on rank 0, the time spent
// inside MPI_Recv and the time of each collection (from its first receive to its last), so that
// what is left of a collection is rank 0's printing. Reported on standard error at
// MPI_Finalize as "rank0: receives N in S s; collections C in W s". The programs are unchanged.
#include <mpi.h>

#include <cstdio>

namespace {

int rank = -1;
long receives = 0;
double receiving = 0, collecting = 0, collection_start = -1, last_receive_end = 0;
int collections = 0, last_source = 0;

}  // namespace

extern "C" int MPI_Recv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
                        MPI_Status* status) {
  if (rank < 0) PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank != 0) return PMPI_Recv(buf, count, type, source, tag, comm, status);
  const double start = PMPI_Wtime();
  // A collection starts when the source goes back to rank 1.
  if (source < last_source || collection_start < 0) {
    if (collection_start >= 0) collecting += last_receive_end - collection_start;
    collection_start = start;
    ++collections;
  }
  last_source = source;
  const int rc = PMPI_Recv(buf, count, type, source, tag, comm, status);
  last_receive_end = PMPI_Wtime();
  receiving += last_receive_end - start;
  ++receives;
  return rc;
}

extern "C" int MPI_Finalize() {
  if (rank == 0) {
    if (collection_start >= 0) collecting += last_receive_end - collection_start;
    std::fprintf(stderr, "rank0: receives %ld in %.6f s; collections %d in %.6f s\n", receives,
                 receiving, collections, collecting);
  }
  return PMPI_Finalize();
}
