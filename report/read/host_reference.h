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
// made it). A program, rank count, workload, phase and build appear once. A workers entry of /2
// may add "relative_lower", a fraction as "lower" is, of its run's median worker: how far below
// it a healthy worker of the runs fell. Where many ranks share the node's memory, one run's
// workers spread far wider than the threshold of hosts allows, and the threshold for that
// workload goes down to it; it never goes up.
//
// A /2 document may add "digests", the check walk's known digests, which are the answer for a
// rank of any run, even one with no alike rank in its run:
//   "digests": [{"program": "procbench", "build": {...as above...}, "libc": "glibc 2.36",
//                "math_library": "/usr/lib/x86_64-linux-gnu/libm.so.6 ...",
//                "cpu_features": "sse4.1 avx avx2 fma", "workload": "Float Streaming.",
//                "walk_version": 1, "digest": "0123456789abcdef", "runs": 5}, ...]
// "build" is required (a digest is of one build, see same_digest_build), "libc", "math_library" and
// "cpu_features" are the run record's texts of the ranks it is the answer for ("" where the record
// has none), "digest" 16 hexadecimal digits as the record writes them, "runs" optional.
// "walk_version" is the version of the check walk that made the digest, as the records name it; an
// entry without it (a file written before walk versions) is the answer for no rank, since the walk
// may have changed since. Whatever the rank count, a program, build, those three texts, workload
// and walk version appear once. Without "digests" a file holds no known digest, and every rank is
// compared within its run only.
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
// Whether a known digest of one build applies to a run of the other: their facts equal, and the
// iterations of each workload both name (a run of one rank has no Effective Frequency.).
bool same_digest_build(const ReferenceBuild& a, const ReferenceBuild& b);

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
  // Workers only: the lowest share of its run's median worker a healthy worker had, in (-1, 0];
  // none when not told.
  std::optional<double> relative_lower;
  // The lowest rate still within the bound.
  double bound() const { return rate * (1 + lower); }
  bool operator==(const HostReference&) const = default;
};

// The digest that every checked rank of a reference's runs had in a workload: the known answer
// for ranks of that program and build alike in C library, math library and CPU features.
struct KnownDigest {
  std::string program;
  ReferenceBuild build;
  std::string libc, math_library, cpu_features;
  std::string workload;
  std::optional<std::int64_t> walk_version;  // none: written before walk versions, matches no rank
  std::string digest;                        // 16 hexadecimal digits
  std::size_t runs = 0;  // the runs it was made from; 0 when not told
  bool operator==(const KnownDigest&) const = default;
};

// "ranks with C library glibc 2.36, math library ..., CPU features ...": the ranks a known
// digest is the answer for, as messages name them ("none" for an empty text).
std::string alike_ranks_name(const std::string& libc, const std::string& math_library,
                             const std::string& cpu_features);

struct HostReferences {
  std::string path;  // where they were read from
  std::vector<HostReference> references;
  std::vector<KnownDigest> digests;
  // The known digests of that program, build, alike ranks and workload, of any walk version or
  // none, in the file's order.
  std::vector<const KnownDigest*> digests_of(const std::string& program,
                                             const ReferenceBuild& build, const std::string& libc,
                                             const std::string& math_library,
                                             const std::string& cpu_features,
                                             const std::string& workload) const;
  // The one of them of that walk version, or null; null too for no version, on either side.
  const KnownDigest* find_digest(const std::string& program, const ReferenceBuild& build,
                                 const std::string& libc, const std::string& math_library,
                                 const std::string& cpu_features, const std::string& workload,
                                 std::optional<std::int64_t> walk_version) const;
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
