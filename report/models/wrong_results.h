// Wrong results, apart from slow ones: each rank's checks from the run records. A check against a
// known answer that found wrong values is a wrong result by itself. Digests are compared among
// the ranks of one run alike in build, C library, math library and CPU features: where most of
// them agree the others are wrong; where they split evenly none can be named, and the run says
// so. A reference file's known digest for the alike ranks is the answer instead: every rank
// whose digest differs from it is wrong, even one with no alike rank in its run or one side of an
// even split. Alike ranks with no known digest are compared within their run only, as are those
// of another walk version than the known digest's: a later walk digests other values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_reference.h"
#include "result_file.h"

namespace benchreport {

struct WrongResult {
  std::string host;
  int rank = 0;
  std::string workload;
  // "its known answer (2 wrong values)", "3 alike ranks", "the reference's digest"
  std::string disagreed_with;
  std::string run;             // the result file
  bool split = false;          // its alike ranks split evenly: it is one side of them
  std::string cpus = {};       // the CPUs its record gives it, "8-11"; "" when it tells none
};

struct WrongResults {
  std::vector<WrongResult> wrong;        // in the order of the runs, then ranks
  std::vector<std::string> not_checked;  // runs without a record, or a record without checks
  std::size_t checked_runs = 0;
  std::string reference;  // the reference file's path; "" when none was given
  // With a reference: each workload of alike ranks that had a digest but no known digest in it,
  // in the order first seen; compared within their runs only.
  struct Unknown {
    std::string workload, libc, math_library, cpu_features;
    std::optional<std::int64_t> walk_version;  // the ranks'; none: recorded before walk versions
    // The reference's digests for these ranks of other walks: each one's walk version, none for
    // one written before walk versions (it matches no rank), in the file's order.
    std::vector<std::optional<std::int64_t>> reference_walk_versions = {};
    bool operator==(const Unknown&) const = default;
  };
  std::vector<Unknown> no_known_digest = {};
};

// The wrong results of the runs; with `references`, its known digests of `build` (the runs' one
// build) are the answer where they have one.
WrongResults find_wrong_results(const std::vector<const ResultFile*>& runs,
                                const HostReferences* references = nullptr,
                                const ReferenceBuild& build = {});

}  // namespace benchreport
