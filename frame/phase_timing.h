// Phase timing: one timed run of a workload's kernel on rank 0 or on a worker.
#pragma once

#include <mpi.h>

#include <new>

#include "compiler_barriers.h"
#include "progress.h"
#include "run_figures.h"
#include "start_up.h"
#include "worker_exchange.h"
#include "workload_binding.h"

namespace frame {

// Tells on standard error which workload ran out of memory on this rank and ends the job.
[[noreturn]] void out_of_memory(const WorkloadBinding& w);

template <class Kernel>
inline void run_kernel(const WorkloadBinding& w, Kernel& kernel) {
  try {
    compiler_barrier();
    kernel();
    compiler_barrier();
  } catch (const std::bad_alloc&) {
    out_of_memory(w);
  }
}

// Rank 0: times one run of the single-phase kernel into the workload's single-phase globals.
template <class Kernel>
void run_single_phase(const WorkloadBinding& w, Kernel kernel) {
  const SinglePhaseGlobals& g = *w.single;
  progress(w.texts.title,
           nproc > 1 ? "rank 0's single phase, workers running" : "rank 0's single phase");
  g.start = MPI_Wtime();
  run_kernel(w, kernel);
  g.end = MPI_Wtime();
  g.spent = g.end - g.start;
  g.result = program().rate_numerator / g.spent;
  keep_single_phase(w.texts, g.spent, g.result);
}

// A worker: times one run of the worker kernel into its own table entries and sends them.
template <class Kernel>
void run_worker(const WorkloadBinding& w, Kernel kernel) {
  const WorkerTables& t = w.worker;
  t.start[iproc] = MPI_Wtime();
  if (w.names) iprocs[iproc] = iproc;
  run_kernel(w, kernel);
  t.end[iproc] = MPI_Wtime();
  t.spent[iproc] = t.end[iproc] - t.start[iproc];
  t.results[iproc] = program().rate_numerator / (t.end[iproc] - t.start[iproc]);
  send_worker_results(w);
}

}  // namespace frame
