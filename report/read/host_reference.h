// The fixed figures a site expects of its hosts, for benchreport hosts --reference: per program,
// rank count and workload a worker's rate and a fractional lower bound, as ReFrame's references
// have them. A host whose ranks fall below the bound is flagged even when every host does.
//
// The file is one JSON document:
//   {"format": "benchreport-reference/1",
//    "references": [{"program": "membench", "ranks": 8, "workload": "Low speeds:",
//                    "rate": 61.5e6, "lower": -0.1}, ...]}
// "rate" is a worker's rate in the base unit of benchreport's JSON (executions, operations or
// bytes per second, as "unit" names it there), "lower" the bound as a fraction of it, from -1
// (exclusive) to 0: -0.1 flags below 90 % of the rate. No other field is taken, and a program,
// rank count and workload appear once.
//
// "benchreport-reference/2", which benchreport reference writes, adds to an entry "build" (the
// build its runs were grouped by: compiler, kernel_flags, build_type and mpi_library, null where
// no record told, and each workload's iterations; without it the entry is of any build), "phase"
// ("workers", the default, or "single_phase": rank 0's single phase) and "runs" (how many runs
// made it). A program, rank count, workload, phase and build appear once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace benchreport {

// What a worker's rate is, or rank 0's single phase: "workers" or "single_phase" in the file.
enum class ReferencePhase { workers, single_phase };
const char* phase_name(ReferencePhase phase);

// The build a reference's runs were of, as the runs' groups tell it apart: a fact is null where
// no run record told it.
struct ReferenceBuild {
  std::optional<std::string> compiler, kernel_flags, build_type, mpi_library;
  std::vector<std::pair<std::string, std::int64_t>> iterations;  // per workload title
  bool operator==(const ReferenceBuild&) const = default;
};

// Whether two builds are one: their facts equal, their iterations in any order.
bool same_build(const ReferenceBuild& a, const ReferenceBuild& b);

// One expected figure: the rate a worker (or rank 0's single phase) of such a run should reach,
// and how far below it may.
struct HostReference {
  std::string program;
  int ranks = 0;
  std::string workload;  // the title as the files print it, "Low speeds:"
  double rate = 0;       // in the base unit, > 0
  double lower = 0;      // in (-1, 0]
  ReferencePhase phase = ReferencePhase::workers;
  std::optional<ReferenceBuild> build;  // none: any build
  std::size_t runs = 0;                 // the runs it was made from; 0 when not told
  // The lowest rate still within the bound.
  double bound() const { return rate * (1 + lower); }
  bool operator==(const HostReference&) const = default;
};

struct HostReferences {
  std::string path;  // where they were read from
  std::vector<HostReference> references;
  // The reference of that program, rank count, workload and phase for a run of that build: one
  // of that very build, else one of any build; null when neither.
  const HostReference* find(const std::string& program, int ranks, const std::string& workload,
                            ReferencePhase phase = ReferencePhase::workers,
                            const ReferenceBuild& build = {}) const;
};

// "membench with 8 ranks in "Low speeds:"", and ", rank 0's single phase" and ", of its build"
// where those tell it apart: a reference as messages name it.
std::string reference_name(const HostReference& r);

// The references in `text`, read from `path`. Throws InputError "path: what is wrong" for text
// that is not such a document.
HostReferences parse_host_references(const std::string& path, const std::string& text);

// The references in the file at `path`; throws InputError when it cannot be read or parsed.
HostReferences read_host_references(const std::string& path);

}  // namespace benchreport
