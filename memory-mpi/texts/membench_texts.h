// membench's texts and fixed numbers: what its report says, for the program and for benchreport.
#pragma once

#include "memory_cell.h"
#include "report_texts.h"

namespace membench_texts {

using namespace report_texts;

inline constexpr const char* millions_allocations = " Millions Allocations/sec.";
// The console's average of the two fills repeats "Millions"; the file calls them allocations.
inline constexpr StreamText average_executions{" Millions Millions Executions/sec.",
                                               millions_allocations};

inline constexpr WorkloadTexts power_of_allocation{
    .title = "Power of Memory Allocation.",
    .what = "allocate a 16-byte cell, write it, release it",
    .unit = millions_allocations,
    .average_unit = millions_allocations,
    .worker_elapsed_label = "This thread spent: ",
    .overall_label = "Overall, it was: ",
    .empty_lines_after_summary = 2,
    .memory_needed = sixteen_bytes_at_a_time,
    .iterations = memory_iterations,
};

inline constexpr WorkloadTexts low_speeds{
    .title = "Low speeds:",
    .what = "allocate a 16-byte cell, write it, read it back; the cells are kept",
    .unit = millions_executions,
    .average_unit = average_executions,
    .mb_factor = 32.0,
    .worker_elapsed_label = {elapsed_label, "The spent: "},
    .empty_lines_after_summary = 2,
    .memory_needed =
        "16777216 blocks of 16 bytes that it keeps (268435456 bytes and the allocator's overhead)",
    .iterations = memory_iterations,
};

inline constexpr WorkloadTexts high_speeds{
    .title = "High speeds:",
    .what = "one 256 MiB array, each 16-byte cell written and read back in order",
    .unit = millions_executions,
    .average_unit = average_executions,
    .mb_factor = 16.0,
    .memory_needed = "one block of 268435456 bytes",
    .beside_blocks_of = &low_speeds,
    .iterations = memory_iterations,
};

inline constexpr const WorkloadTexts* workloads[] = {&power_of_allocation, &low_speeds,
                                                     &high_speeds};

inline constexpr ProgramTexts program{
    .name = "membench",
    .file_name_prefix = "results_memory_lite_netbsd_sparc64_clusters ",
    .title = {"Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD Clusters on "
              "Sparc 64 bit system " KELVARY_VERSION ".",
              "Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD  Clusters on "
              "Sparc 64bit system " KELVARY_VERSION "."},
    .banner_empty_lines = 3,
    .path_capacity = 4096,
    .empty_line_before_path = false,
    // Every rate is 2^24 over the elapsed seconds.
    .rate_numerator = 16777216.0,
    .report_order = ReportOrder::single_phases_first,
    .measures = "the heap allocator and memory fill throughput",
    .run_time = "A few seconds; about 800 MiB of memory per rank, kept until the run ends.",
    .workloads = workloads,
};

}  // namespace membench_texts
