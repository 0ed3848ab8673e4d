#include "reference_renderer.h"

#include <nlohmann/json.hpp>

#include "number_text.h"

namespace benchreport {

namespace {

using ordered = nlohmann::ordered_json;

ordered fact_json(const std::optional<std::string>& fact) {
  return fact ? ordered(as_utf8(*fact)) : ordered(nullptr);
}

ordered build_json(const ReferenceBuild& b) {
  ordered iterations = ordered::array();
  for (const auto& [title, n] : b.iterations)
    iterations.push_back({{"workload", title}, {"iterations", n}});
  return {{"compiler", fact_json(b.compiler)},
          {"kernel_flags", fact_json(b.kernel_flags)},
          {"build_type", fact_json(b.build_type)},
          {"mpi_library", fact_json(b.mpi_library)},
          {"iterations", iterations}};
}

}  // namespace

std::string to_reference_json(const ReferenceSet& set) {
  ordered references = ordered::array();
  for (const HostReference& r : set.references) {
    ordered j{{"program", r.program}, {"ranks", r.ranks}};
    if (r.build) j["build"] = build_json(*r.build);
    j["workload"] = r.workload;
    j["phase"] = phase_name(r.phase);
    j["rate"] = r.rate;
    j["lower"] = r.lower;
    if (r.relative_lower) j["relative_lower"] = *r.relative_lower;
    j["runs"] = r.runs;
    references.push_back(j);
  }
  ordered digests = ordered::array();
  for (const KnownDigest& d : set.digests) {
    ordered j{{"program", d.program},
              {"build", build_json(d.build)},
              {"libc", as_utf8(d.libc)},
              {"math_library", as_utf8(d.math_library)},
              {"cpu_features", as_utf8(d.cpu_features)},
              {"workload", d.workload}};
    // Runs recorded before walk versions tell none; such an entry is the answer for no rank.
    if (d.walk_version) j["walk_version"] = *d.walk_version;
    j["digest"] = as_utf8(d.digest);
    j["runs"] = d.runs;
    digests.push_back(j);
  }
  return ordered{{"format", "benchreport-reference/2"},
                 {"references", references},
                 {"digests", digests}}
             .dump(2) +
         "\n";
}

}  // namespace benchreport
