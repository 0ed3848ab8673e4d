// Worker result exchange: the messages from each worker to rank 0.
#pragma once

#include <mpi.h>

#include "rank_tables.h"
#include "workload_binding.h"

namespace frame {

extern int tag;  // every message carries tag 0
extern MPI_Status status;
extern IntRankTable iprocs;
extern IntRankTable iprocs_temp;
extern char proc_name_temp[processor_name_capacity];
extern NameTable procname0_temp;
extern NameTable procname1_temp;
extern NameTable procname2_temp;

// A worker: sends its rate and elapsed tables, then, for a workload with lines per worker, its
// processor name and its rank table, all to rank 0.
void send_worker_results(const WorkloadBinding& w);

// Rank 0: takes worker r's messages of the workload into the received tables, the worker's name
// into the name table and its rank table into iprocs_temp, and adds its rate to the overall sum.
void receive_worker_results(const WorkloadBinding& w, int r);

}  // namespace frame
