// The report's vocabulary: the texts both programs print and the shape of each program's table of
// them. The programs write from these tables and benchreport reads by them, so a label is changed
// here and nowhere else. Free of MPI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kelvary_version.h"

namespace report_texts {

// Every rank table has this many entries, so a job may have at most this many ranks.
inline constexpr int max_ranks = 4096;

// Rank 0 writes every report line to the console first and then to the result file.
enum Stream : int { console = 0, file = 1 };
inline constexpr Stream both_streams[] = {console, file};

// A text that may read differently on the console and in the result file.
struct StreamText {
  constexpr StreamText(const char* both) : text{both, both} {}
  constexpr StreamText(const char* on_console, const char* in_file) : text{on_console, in_file} {}
  constexpr const char* operator[](Stream s) const { return text[s]; }
  const char* text[2];
};

// The banner.
inline constexpr const char* copyright_line =
    "Copyright (C) 2022 The Kelvary Benchmark project. Free to run, share and compare.";
inline constexpr const char* support_line =
    "Support: report problems to the Kelvary Benchmark project's issue tracker.";
inline constexpr const char* threads_label = "Thread(s): ";

// Section headings.
inline constexpr const char* single_phase_heading = "Force to be single thread.";
inline constexpr const char* multi_phase_heading = "Multi-Thread Enabled:";

// The lines of one phase: "<elapsed label><seconds> Secs. ", "It was: <rate><unit>", and for
// workloads that count bytes "Conventionally, it was: <MB/sec> MB/sec.". A worker's first two
// lines open with "Thread:<rank> @<processor name> ".
inline constexpr const char* elapsed_label = "The system spent: ";
inline constexpr const char* seconds_unit = " Secs. ";
inline constexpr const char* rate_label = "It was: ";
inline constexpr const char* mb_label = "Conventionally, it was: ";
inline constexpr const char* mb_unit = " MB/sec.";
inline constexpr const char* worker_label = "Thread:";
inline constexpr const char* worker_host_mark = "@";

// The summary after the last worker.
inline constexpr const char* overall_label = "Overall, It was: ";
inline constexpr const char* improvement_label = "Multi-Thread Improvements: ";
inline constexpr const char* improvement_unit = " times.";
inline constexpr StreamText average_label{"Among all nodes, the average per thread was: ",
                                          "Among all nodes, the average per thread  was: "};

// Units both programs print.
inline constexpr const char* millions_executions = " Millions Executions/sec.";
// A rate is printed divided by this (and by the workload's summary step in the summary).
inline constexpr double rate_scale = 1000000.0;
// MB/sec counts 1,048,576 bytes.
inline constexpr double bytes_per_mb = 1048576.0;

// The MB/sec value of a rate: left-to-right products, MB meaning 1,048,576 bytes. The programs
// print it, and benchreport recomputes it from a run record's doubles: one expression, one double.
inline double megabytes_per_second(double rate, double bytes_per_operation) {
  return rate * bytes_per_operation * 0.0009765625 * 0.0009765625;
}

// What an allocation needs, for the message when it fails.
inline constexpr const char* sixteen_bytes_at_a_time = "16 bytes at a time";

// The end of the console.
inline constexpr const char* saved_label =
    "Results have been saved in a file and you can find it at: ";
inline constexpr const char* exit_prompt = "Press Enter to Exit.";

// A result file is named "<prefix><zone> time <asctime text> @ <processor name>.txt"; the
// asctime text ends with its newline.
inline constexpr const char* file_name_time_mark = " time ";
inline constexpr const char* file_name_host_mark = " @ ";
inline constexpr const char* file_name_extension = ".txt";

// How one workload reads in the report.
struct WorkloadTexts {
  const char* title;
  const char* what;           // what it measures, for --help
  StreamText unit;            // after every rate except the average
  StreamText average_unit;    // after the average
  double summary_step = 1.0;  // the sum and the mean are divided once more by this
  double mb_factor = 0.0;     // bytes per operation for the MB/sec lines; 0 prints none
  StreamText worker_elapsed_label = elapsed_label;
  StreamText overall_label = report_texts::overall_label;
  bool single_phase = true;      // rank 0's single phase, and so the improvement line
  bool per_worker_lines = true;  // each worker's lines; without them workers send no names
  // Empty lines that procbench prints before the title, and that either program prints after
  // the summary when the job has workers.
  int empty_lines_before = 0;
  int empty_lines_after_summary = 0;
  // Told when an allocation of the workload fails, "it needs <memory_needed>", and where its
  // blocks come beside another workload's, "beside the blocks that "<title>" keeps".
  const char* memory_needed = "";
  const WorkloadTexts* beside_blocks_of = nullptr;
  // The work of one run of it: the loop's iterations or passes, as the program was built with
  // them. The run record states it, so that a build of other counts never passes for another.
  std::uint64_t iterations = 0;
};

// The order of rank 0's report: each workload's single phase followed by its workers' lines, or
// every single phase first and then every workload's workers. benchreport's reader lays out a
// file by it. Each program's report() (processors-mpi/main.cc, memory-mpi/main.cc) writes the
// same order again, step by step, because there it is also the run sequence: when each kernel is
// timed against when its lines are printed (membench prints Low and High speeds' titles after
// their timed runs). The goldens hold the three places together.
enum class ReportOrder { workload_by_workload, single_phases_first };

// The fixed texts and numbers by which one program differs from the other.
struct ProgramTexts {
  const char* name;              // for messages on standard error and --version
  const char* file_name_prefix;  // the result file's name starts with it
  StreamText title;              // first banner line
  int banner_empty_lines;        // console lines between the support line and "Thread(s): "
  std::size_t path_capacity;     // characters reserved for the result file's full path
  bool empty_line_before_path;   // one more console line before the path line
  double rate_numerator;         // a rate is this over the elapsed seconds
  ReportOrder report_order;
  const char* measures;  // for --help: "processor throughput", ...
  const char* run_time;  // for --help: how long a run takes and what it needs
  std::span<const WorkloadTexts* const> workloads;  // in the report's order
};

}  // namespace report_texts
