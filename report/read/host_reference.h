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
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace benchreport {

// One expected figure: the rate a worker of such a run should reach, and how far below it may.
struct HostReference {
  std::string program;
  int ranks = 0;
  std::string workload;  // the title as the files print it, "Low speeds:"
  double rate = 0;       // in the base unit, > 0
  double lower = 0;      // in (-1, 0]
  // The lowest rate still within the bound.
  double bound() const { return rate * (1 + lower); }
};

struct HostReferences {
  std::string path;  // where they were read from
  std::vector<HostReference> references;
  // The reference of that program, rank count and workload, or null.
  const HostReference* find(const std::string& program, int ranks,
                            const std::string& workload) const;
};

// The references in `text`, read from `path`. Throws InputError "path: what is wrong" for text
// that is not such a document.
HostReferences parse_host_references(const std::string& path, const std::string& text);

// The references in the file at `path`; throws InputError when it cannot be read or parsed.
HostReferences read_host_references(const std::string& path);

}  // namespace benchreport
