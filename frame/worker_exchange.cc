#include "worker_exchange.h"

#include "run_figures.h"
#include "start_up.h"

namespace frame {

int tag;
MPI_Status status;
IntRankTable iprocs;
IntRankTable iprocs_temp;
char proc_name_temp[processor_name_capacity];
NameTable procname0_temp;
NameTable procname1_temp;
NameTable procname2_temp;

void send_worker_results(const WorkloadBinding& w) {
  MPI_Send(w.worker.results, nproc, MPI_DOUBLE, 0, tag, MPI_COMM_WORLD);
  MPI_Send(w.worker.spent, nproc, MPI_DOUBLE, 0, tag, MPI_COMM_WORLD);
  if (!w.names) return;
  MPI_Send(proc_name, nameLength, MPI_CHAR, 0, tag, MPI_COMM_WORLD);
  MPI_Send(iprocs, nproc, MPI_INT, 0, tag, MPI_COMM_WORLD);
}

void receive_worker_results(const WorkloadBinding& w, int r) {
  MPI_Recv(w.received.results, nproc, MPI_DOUBLE, r, tag, MPI_COMM_WORLD, &status);
  MPI_Recv(w.received.spent, nproc, MPI_DOUBLE, r, tag, MPI_COMM_WORLD, &status);
  int name_length = 0;
  if (w.names) {
    MPI_Recv(proc_name_temp, processor_name_capacity, MPI_CHAR, r, tag, MPI_COMM_WORLD, &status);
    MPI_Get_count(&status, MPI_CHAR, &name_length);
    MPI_Recv(iprocs_temp, nproc, MPI_INT, r, tag, MPI_COMM_WORLD, &status);
  }
  // The next worker's tables overwrite these buffers: the record keeps its own copy.
  keep_worker_figures(w.texts, r, w.received.spent[r], w.received.results[r]);
  w.totals.overall = w.totals.overall + w.received.results[r];
  if (w.names) (*w.names)[r].assign(proc_name_temp, static_cast<std::size_t>(name_length));
}

}  // namespace frame
