// Worker result exchange: the messages from each worker to rank 0 and rank 0's collection loop.
#pragma once

#include <mpi.h>

#include "rank_tables.h"
#include "workload.h"

namespace frame {

extern int tag;  // every message carries tag 0
extern MPI_Status status;
extern IntRankTable iprocs;
extern IntRankTable iprocs_temp;
extern char proc_name_temp[processor_name_capacity];
extern NameTable procname0_temp;
extern NameTable procname1_temp;
extern NameTable procname2_temp;

// A worker: sends its rate and elapsed tables, then, for a workload with a
// name table, its processor name and its rank table, all to rank 0.
void send_worker_results(const Workload& w);

// Rank 0: takes the workload's messages worker by worker in rank order,
// printing each worker's lines as they arrive, then the summary.
void collect_and_report(const Workload& w);

}  // namespace frame
