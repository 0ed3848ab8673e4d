// procbench's texts and fixed numbers: what its report says, for the program and for benchreport.
#pragma once

#include "pass_counts.h"
#include "report_texts.h"

namespace procbench_texts {

using namespace report_texts;

inline constexpr const char* giga_executions = " Giga Executions/sec.";
inline constexpr const char* a_table_of_4096_cells = "65536 bytes for its table";

// Workers only: no single phase, and no lines per worker.
inline constexpr WorkloadTexts effective_frequency{
    .title = "Effective Frequency.",
    .what = "number formatting with sprintf and 16-byte allocations; workers only",
    .unit = giga_executions,
    .average_unit = giga_executions,
    .summary_step = 1000.0,
    .overall_label = "Overall, Effective Frequency was: ",
    .single_phase = false,
    .per_worker_lines = false,
    .empty_lines_after_summary = 1,
    .memory_needed = sixteen_bytes_at_a_time,
    .iterations = effective_frequency_iterations,
};

inline constexpr WorkloadTexts float_streaming{
    .title = "Float Streaming.",
    .what = "binary128 arithmetic with the power function, exp, sqrt, sin and log",
    .unit = millions_executions,
    .average_unit = millions_executions,
    .empty_lines_before = 1,
    .memory_needed = a_table_of_4096_cells,
    .iterations = streaming_passes,
};

inline constexpr WorkloadTexts integer_streaming{
    .title = "Integer Streaming.",
    .what = "128-bit integer remainder, shift, multiply and conversions to and from double",
    .unit = millions_executions,
    .average_unit = millions_executions,
    .empty_lines_before = 2,
    .empty_lines_after_summary = 1,
    .memory_needed = a_table_of_4096_cells,
    .iterations = streaming_passes,
};

inline constexpr WorkloadTexts logic_streaming{
    .title = "Logic Streaming.",
    .what = "complement, conversion to double and a comparison stored as a byte",
    .unit = millions_executions,
    .average_unit = millions_executions,
    .empty_lines_before = 1,
    .memory_needed = "4096 bytes for its table",
    .iterations = streaming_passes,
};

inline constexpr const WorkloadTexts* workloads[] = {&effective_frequency, &float_streaming,
                                                     &integer_streaming, &logic_streaming};

inline constexpr ProgramTexts program{
    .name = "procbench",
    .file_name_prefix = "results_processors_lite_netbsd_sparc64_clusters @ ",
    .title =
        "Quorvane :: Kelvary Benchmark MultiProcessor Lite for NetBSD Clusters on Sparc 64 bit "
        "system " KELVARY_VERSION ".",
    .banner_empty_lines = 2,
    .path_capacity = 2048,
    .empty_line_before_path = true,
    // Every rate is 2^27 over the elapsed seconds, whatever the pass count.
    .rate_numerator = 134217728.0,
    .report_order = ReportOrder::workload_by_workload,
    .measures = "the processor throughput",
    .run_time =
        "About 100 seconds with one rank per core, proportionally longer with more ranks\n"
        "than cores; a few MiB of memory per rank.",
    .workloads = workloads,
};

}  // namespace procbench_texts
