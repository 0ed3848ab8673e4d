// Wrong results, apart from slow ones: each rank's checks from the run records. A check against a
// known answer that found wrong values is a wrong result by itself. Digests are compared among
// the ranks of one run alike in build, C library, math library and CPU features: where most of
// them agree the others are wrong; where they split evenly none can be named, and the run says
// so. Known digests across runs (a reference file) are not used yet: a rank with no alike rank
// in its run is not compared.
#pragma once

#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

struct WrongResult {
  std::string host;
  int rank = 0;
  std::string workload;
  std::string disagreed_with;  // "its known answer (2 wrong values)", "3 alike ranks"
  std::string run;             // the result file
  bool split = false;          // its alike ranks split evenly: it is one side of them
  std::string cpus = {};       // the CPUs its record gives it, "8-11"; "" when it tells none
};

struct WrongResults {
  std::vector<WrongResult> wrong;        // in the order of the runs, then ranks
  std::vector<std::string> not_checked;  // runs without a record, or a record without checks
  std::size_t checked_runs = 0;
};

WrongResults find_wrong_results(const std::vector<const ResultFile*>& runs);

}  // namespace benchreport
