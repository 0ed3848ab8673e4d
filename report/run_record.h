// The run record ("kelvary-run/2", or the older "kelvary-run/1") that procbench and membench
// write beside a result file: what produced the figures, and the figures at full precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace benchreport {

// One rank's own facts; null ones are absent.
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

struct RunRecord {
  std::string path;  // of the record file
  std::string program, version;
  std::string start_time, zone;  // "2026-12-22T02:17:47+00:00", "UTC"
  std::string compiler, kernel_flags, build_type, mpi_library;
  std::vector<RankRecord> ranks;  // in rank order
  std::vector<WorkloadRecord> workloads;
  std::string document;  // the whole record as read, valid JSON
  // The document as `benchreport json` shows it (see shown_document); "" where it is so already.
  std::string laid_out;
};

// The record as `benchreport json` shows it, laid out as nlohmann's dump(2) lays it out, its keys
// in their order; without the end of line.
std::string_view shown_document(const RunRecord& record);

// The iterations of the workload of that title in the program as shipped; none for a program or
// title that benchreport does not know.
std::optional<std::int64_t> shipped_iterations(const std::string& program,
                                               const std::string& title);

// The largest record either program can write at the largest job, with room to spare.
std::size_t largest_record();

// The record in `text`, read from `path`. Throws ParseError "path: what is wrong" for text that
// is not JSON, nested deeper than a record, with a key twice in one object, not of format
// "kelvary-run/1" or "kelvary-run/2", or a field that benchreport reads with the wrong type or form
// (a /2 record's iterations an integer above 0).
RunRecord parse_run_record(const std::string& path, const std::string& text);

}  // namespace benchreport
