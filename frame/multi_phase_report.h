// Multi-phase report: each worker's lines and the summary over all workers.
#pragma once

#include "workload.h"

namespace frame {

// The MB/sec value of a rate: left-to-right products, MB meaning 1,048,576 bytes.
double megabytes_per_second(double rate, double bytes_per_operation);

// "Conventionally, it was: " and the MB/sec value of a rate, for workloads that count bytes.
void mb_line(Stream s, const Workload& w, double rate);

// "Thread:<rank> @<name> ", the opening of every line about worker r.
std::string worker_prefix(int r, const std::string& name);

// Rank 0: worker r's elapsed and rate lines (and MB/sec line), console then file.
void report_worker(const Workload& w, int r);

// Rank 0: the overall, improvement and average lines after the last worker.
void report_summary(const Workload& w);

}  // namespace frame
