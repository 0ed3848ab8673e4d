// What one result file of procbench or membench holds, as numbers.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_record.h"

namespace benchreport {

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

// Input that benchreport refuses: exit status 2, nothing written.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace benchreport
