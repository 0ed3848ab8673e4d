// What one result file of procbench or membench holds, as numbers, with its run record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"

namespace benchreport {

// One rank's own facts in a run record; null ones are absent.
struct RankRecord {
  int rank = 0;
  std::string host;  // MPI's processor name, as UTF-8 the way benchreport maps it
  std::optional<std::string> cpus, online_cpus, numa_nodes, cpu_model;
};

// A phase's doubles as rank 0 had them; absent where not finite (the record holds null).
struct PhaseRecord {
  std::optional<double> seconds, rate;
};

struct WorkerRecord {
  int rank = 0;
  PhaseRecord figures;
};

struct WorkloadRecord {
  std::string title;
  // The work of one run of it: as the record states it (kelvary-run/2), or the shipped count
  // (kelvary-run/1, which only the shipped counts wrote); 0 for a title no program has.
  std::int64_t iterations = 0;
  std::optional<PhaseRecord> single_phase;
  std::vector<WorkerRecord> workers;
};

// One workload's check on one rank: the check walk's digest (16 hexadecimal digits) and the
// values that differed from a known answer; each absent where the workload has none. Digests of
// two walk versions differ on a healthy rank.
struct WorkloadCheckRecord {
  std::string title;
  std::optional<std::int64_t> walk_version;  // from 1; absent from records written before it
  std::optional<std::string> digest;
  std::optional<std::int64_t> wrong_values;
};

// One rank's checks, with what makes its digests comparable with another rank's.
struct RankCheckRecord {
  int rank = 0;
  std::string host, libc, cpu_features, math_library;
  std::vector<WorkloadCheckRecord> workloads;
};

// The run record that procbench and membench write beside a result file: what produced the
// figures, and the figures at full precision.
struct RunRecord {
  std::string path;  // of the record file
  std::string program, version;
  std::string start_time, zone;  // "2026-12-22T02:17:47+00:00", "UTC"
  std::string compiler, kernel_flags, build_type, mpi_library;
  std::vector<RankRecord> ranks;  // in rank order
  std::vector<WorkloadRecord> workloads;
  // Each rank's checks; absent from a record written before them: that run was not checked.
  std::optional<std::vector<RankCheckRecord>> checks;
  std::string document;  // the whole record as read, valid JSON
  // The document as `benchreport json` shows it (see shown_document); "" where it is so already.
  std::string laid_out;
};

// One printed number: its value in the base unit (operations per second, seconds, MiB per
// second, or a plain ratio), the text it was printed as, and its line in the file (from 1). With
// a run record the value is the run's own double, at full precision, that printed as the text.
struct Figure {
  double value = 0;
  std::string printed;
  int line = 0;
};

struct PhaseFigures {
  Figure seconds, rate;
  std::optional<Figure> mib_per_second;
};

struct WorkerFigures {
  int rank = 0;
  std::string host;
  PhaseFigures figures;
};

// One workload's figures in one file.
struct WorkloadFigures {
  std::string title;         // as printed, "Float Streaming."
  std::string unit;          // of every rate, "executions/s"
  std::string printed_unit;  // how the file prints rates, "Millions Executions/sec."
  double printed_scale = 1;  // printed value times this is the rate
  std::optional<PhaseFigures> single_phase;
  std::vector<WorkerFigures> workers;
  std::optional<Figure> overall, overall_mib_per_second, improvement, mean, mean_mib_per_second;
};

// Which of a run's two texts was read: the result file, or the console's copy of the report
// (standard output, as a Slurm output file keeps it), which adds its own lines and labels.
enum class Copy { result_file, console };

struct ResultFile {
  std::string path;
  std::string program;  // "procbench" or "membench"
  std::string version;  // as the banner's title gives it, "2022.02.17"
  Copy copy = Copy::result_file;
  int ranks = 0;
  // From the file name when it has the programs' format; for a console copy, from the name of
  // the result file that the console says it saved.
  std::optional<std::string> zone, start_time, host;
  // A console copy's: the path of the result file it says the run saved; "" when none.
  std::string saved_to;
  std::vector<WorkloadFigures> workloads;
  std::optional<RunRecord> record;  // the run record beside the file, when there is one
  // Of the bytes the file was parsed from, 64 hexadecimal digits, when the reader was asked for
  // it (read_runs' with_digests); else "".
  std::string sha256;
};

// The host rank 0 ran on, from its run record or else the file's name; empty when neither
// tells.
std::string rank_0_host(const ResultFile& file);

}  // namespace benchreport
