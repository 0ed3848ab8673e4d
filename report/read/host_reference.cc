/*
 * Turns a JSON document of expected rates and known digests into checked structures and answers
 * lookups in them. Parsing goes top down: the format string fixes which fields are allowed, then
 * entry_of and digest_of read one list item each, and both leave a build to build_of. These
 * helpers test a field's presence and type before taking its value and throw InputError with a
 * short label, to which parse_host_references adds the path. Repeats are refused while the lists
 * grow. The lookups return pointers into the vectors of HostReferences, so they hold only while
 * those vectors stay unchanged.
 */
#include "host_reference.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "bounded_read.h"
#include "membench_texts.h"
#include "number_text.h"
#include "procbench_texts.h"
#include "result_file.h"
#include "result_parser.h"

namespace benchreport {

namespace {

using json = nlohmann::json;

const char* const reference_format = "benchreport-reference/1";
const char* const build_reference_format = "benchreport-reference/2";

// A reference file of tens of thousands of entries fits; anything larger is no reference.
const ResultFileLimits reference_limits{1 << 20, 16 << 20, "reference file"};

// The workload of that title of the program, or null.
const report_texts::WorkloadTexts* workload_texts(const std::string& program,
                                                  const std::string& title) {
  // The program's name is matched before the title, so a title that both programs use would still
  // lead to the texts of the right one.
  for (const report_texts::ProgramTexts* p : {&procbench_texts::program, &membench_texts::program})
    if (program == p->name)
      for (const report_texts::WorkloadTexts* w : p->workloads)
        if (title == w->title) return w;
  return nullptr;
}

// Whether the program prints a line per worker in a workload of that title (only those have
// hosts to judge), or rank 0's single phase in it.
bool has_phase(const std::string& program, const std::string& title, ReferencePhase phase) {
  // An unknown title gives false just as a missing phase does, which lets entry_of refuse both
  // with one test.
  const report_texts::WorkloadTexts* w = workload_texts(program, title);
  return w && (phase == ReferencePhase::workers ? w->per_worker_lines : w->single_phase);
}

// The field must exist, which build_of checks first: operator[] on a const json does not handle a
// missing key. A null becomes an empty optional and stays distinct from the empty text "".
std::optional<std::string> fact_of(const json& build, const char* field, const std::string& what) {
  if (build[field].is_null()) return std::nullopt;
  if (!build[field].is_string())
    throw InputError(what + ": \"build\": \"" + field + "\" is neither text nor null");
  return build[field].get<std::string>();
}

ReferenceBuild build_of(const json& b, const std::string& what) {
  if (!b.is_object()) throw InputError(what + ": \"build\" is not an object");
  static const std::set<std::string> fields = {"compiler", "kernel_flags", "build_type",
                                               "mpi_library", "iterations"};
  // Unknown fields are refused before missing ones are looked for, so a misspelled name is
  // reported as written. Together the two loops demand exactly the five fields, even where a fact
  // is null.
  for (const auto& [key, value] : b.items())
    if (!fields.count(key))
      throw InputError(what + ": \"build\" has the unknown field \"" + key + "\"");
  for (const std::string& field : fields)
    if (!b.contains(field)) throw InputError(what + ": \"build\" has no \"" + field + "\"");
  ReferenceBuild out{.compiler = fact_of(b, "compiler", what),
                     .kernel_flags = fact_of(b, "kernel_flags", what),
                     .build_type = fact_of(b, "build_type", what),
                     .mpi_library = fact_of(b, "mpi_library", what),
                     .iterations = {}};
  const std::string bad = what + ": \"build\": \"iterations\" is not a list of " +
                          "{\"workload\": title, \"iterations\": a whole number above 0}";
  if (!b["iterations"].is_array()) throw InputError(bad);
  std::set<std::string> titles;
  for (const json& c : b["iterations"]) {
    // A size of 2 with both names present leaves no room for a third field. The order matters: a
    // value is converted only after its type is known, so a wrong type ends in this message and
    // not in an exception of the JSON library. A count written as 3.0 is refused, since it is not
    // an integer in JSON terms.
    if (!c.is_object() || c.size() != 2 || !c.contains("workload") || !c["workload"].is_string() ||
        !c.contains("iterations") || !c["iterations"].is_number_integer() ||
        c["iterations"].get<long long>() < 1)
      throw InputError(bad);
    // One count per title is what same_digest_build relies on: it compares each pair of equal
    // titles, and two different counts for one title could not both match.
    if (!titles.insert(c["workload"].get<std::string>()).second)
      throw InputError(what + ": \"build\": \"iterations\" names \"" +
                       terminal_text(c["workload"].get<std::string>()) + "\" twice");
    out.iterations.emplace_back(c["workload"].get<std::string>(),
                                c["iterations"].get<std::int64_t>());
  }
  return out;
}

// Reads one entry of a file of that format; `what` names it in messages ("reference 3").
HostReference entry_of(const json& e, const std::string& what, bool with_build) {
  if (!e.is_object()) throw InputError(what + " is not an object");
  static const std::set<std::string> fields = {"program", "ranks", "workload", "rate", "lower"};
  static const std::set<std::string> optional_fields = {"build", "phase", "runs",
                                                        "relative_lower"};
  // The optional fields pass only in the second format. In the first they are unknown here, so the
  // branches further down that read them never run for it.
  for (const auto& [key, value] : e.items())
    if (!fields.count(key) && !(with_build && optional_fields.count(key)))
      throw InputError(what + " has the unknown field \"" + key + "\"");
  for (const std::string& field : fields)
    if (!e.contains(field)) throw InputError(what + " has no \"" + field + "\"");
  HostReference r;
  if (!e["program"].is_string() || (e["program"] != "procbench" && e["program"] != "membench"))
    throw InputError(what + ": \"program\" is neither \"procbench\" nor \"membench\"");
  r.program = e["program"].get<std::string>();
  // The range is tested as long long before the value is narrowed to int; the upper limit of 2^30
  // is what makes that conversion lossless.
  if (!e["ranks"].is_number_integer() || e["ranks"].get<long long>() < 2 ||
      e["ranks"].get<long long>() > 1 << 30)
    throw InputError(what + ": \"ranks\" is not a whole number of 2 or more");
  r.ranks = e["ranks"].get<int>();
  // Read ahead of the workload, because has_phase needs the phase to judge the title. Without the
  // field the phase stays at its default, workers.
  if (e.contains("phase")) {
    // Comparing JSON with a literal needs no type test: a number or null equals neither name and
    // ends in the error.
    if (e["phase"] == "single_phase")
      r.phase = ReferencePhase::single_phase;
    else if (e["phase"] != "workers")
      throw InputError(what + ": \"phase\" is neither \"workers\" nor \"single_phase\"");
  }
  if (!e["workload"].is_string() || !has_phase(r.program, e["workload"].get<std::string>(), r.phase))
    throw InputError(what + ": \"workload\" is not the title of a workload of " + r.program +
                     (r.phase == ReferencePhase::workers ? " with a line per worker"
                                                         : " with rank 0's single phase"));
  r.workload = e["workload"].get<std::string>();
  if (!e["rate"].is_number() || !(e["rate"].get<double>() > 0) ||
      !std::isfinite(e["rate"].get<double>()))
    throw InputError(what + ": \"rate\" is not a rate above 0");
  r.rate = e["rate"].get<double>();
  // The bound is rate * (1 + lower), so -1 is excluded because it would put the bound at 0, which
  // no rate can fall below. A rate of 61.5e6 with -0.1 gives 55.35e6.
  if (!e["lower"].is_number() || !(e["lower"].get<double>() > -1) ||
      !(e["lower"].get<double>() <= 0))
    throw InputError(what + ": \"lower\" is not a fraction above -1 and at most 0");
  r.lower = e["lower"].get<double>();
  // A stated 0 is refused, which keeps 0 in the structure free to mean that the number was not
  // told.
  if (e.contains("runs")) {
    if (!e["runs"].is_number_integer() || e["runs"].get<long long>() < 1)
      throw InputError(what + ": \"runs\" is not a whole number above 0");
    r.runs = e["runs"].get<std::size_t>();
  }
  // The fraction is measured from the median worker of a run, which a single phase on one rank
  // does not have.
  if (e.contains("relative_lower")) {
    if (r.phase != ReferencePhase::workers)
      throw InputError(what + ": \"relative_lower\" is of workers, not of rank 0's single phase");
    const json& v = e["relative_lower"];
    if (!v.is_number() || !(v.get<double>() > -1) || !(v.get<double>() <= 0))
      throw InputError(what + ": \"relative_lower\" is not a fraction above -1 and at most 0");
    r.relative_lower = v.get<double>();
  }
  // Without this field the build stays empty, and find treats the entry as a fallback for any
  // build.
  if (e.contains("build")) r.build = build_of(e["build"], what);
  return r;
}

// Reads one known digest; `what` names it in messages ("digest 3").
KnownDigest digest_of(const json& e, const std::string& what) {
  if (!e.is_object()) throw InputError(what + " is not an object");
  static const std::set<std::string> fields = {"program",      "build",        "libc",
                                               "math_library", "cpu_features", "workload",
                                               "digest"};
  // Everything outside the required set is refused except these two. A missing walk_version has a
  // consequence, as find_digest never returns such an entry.
  for (const auto& [key, value] : e.items())
    if (!fields.count(key) && key != "runs" && key != "walk_version")
      throw InputError(what + " has the unknown field \"" + key + "\"");
  for (const std::string& field : fields)
    if (!e.contains(field)) throw InputError(what + " has no \"" + field + "\"");
  KnownDigest d;
  if (!e["program"].is_string() || (e["program"] != "procbench" && e["program"] != "membench"))
    throw InputError(what + ": \"program\" is neither \"procbench\" nor \"membench\"");
  d.program = e["program"].get<std::string>();
  d.build = build_of(e["build"], what);
  // Pairs each field's name with the member that receives it, so the three texts share one check.
  // Empty text is accepted, since it is how a record without that fact is matched.
  for (const auto& [field, text] : {std::pair{"libc", &d.libc},
                                    std::pair{"math_library", &d.math_library},
                                    std::pair{"cpu_features", &d.cpu_features}}) {
    if (!e[field].is_string()) throw InputError(what + ": \"" + field + "\" is not text");
    *text = e[field].get<std::string>();
  }
  // Only the title has to exist here. Unlike a reference, a digest may belong to a workload that
  // prints no line per worker.
  if (!e["workload"].is_string() || !workload_texts(d.program, e["workload"].get<std::string>()))
    throw InputError(what + ": \"workload\" is not the title of a workload of " + d.program);
  d.workload = e["workload"].get<std::string>();
  // Both the length and the characters are tested, and the digits are stored as written, in upper
  // or lower case.
  const bool hex = e["digest"].is_string() && e["digest"].get<std::string>().size() == 16 &&
                   e["digest"].get<std::string>().find_first_not_of("0123456789abcdefABCDEF") ==
                       std::string::npos;
  if (!hex) throw InputError(what + ": \"digest\" is not 16 hexadecimal digits");
  d.digest = e["digest"].get<std::string>();
  if (e.contains("walk_version")) {
    if (!e["walk_version"].is_number_integer() || e["walk_version"].get<long long>() < 1)
      throw InputError(what + ": \"walk_version\" is not a whole number above 0");
    d.walk_version = e["walk_version"].get<std::int64_t>();
  }
  if (e.contains("runs")) {
    if (!e["runs"].is_number_integer() || e["runs"].get<long long>() < 1)
      throw InputError(what + ": \"runs\" is not a whole number above 0");
    d.runs = e["runs"].get<std::size_t>();
  }
  return d;
}

// What tells entries apart, as one text: their program, rank count, workload, phase and build.
std::string key_of(const HostReference& r) {
  // Dumping a JSON array quotes and escapes the texts, so neighbouring parts cannot run together
  // and make two different entries look alike. An entry without a build has four elements and one
  // with a build has five, so they never collide.
  json key{r.program, r.ranks, r.workload, phase_name(r.phase)};
  if (r.build) {
    auto iterations = r.build->iterations;
    // Sorted so that the same iterations listed in another order give the same key, in agreement
    // with same_build.
    std::sort(iterations.begin(), iterations.end());
    // A null fact gets a one-character placeholder, which keeps it apart from an empty text.
    key.push_back({r.build->compiler.value_or("\x01"), r.build->kernel_flags.value_or("\x01"),
                   r.build->build_type.value_or("\x01"), r.build->mpi_library.value_or("\x01"),
                   iterations});
  }
  return key.dump();
}

std::string fact_text(const std::optional<std::string>& fact) {
  return fact ? terminal_text(*fact) : "unknown";
}

}  // namespace

const char* phase_name(ReferencePhase phase) {
  return phase == ReferencePhase::workers ? "workers" : "single_phase";
}

// Sorts copies and leaves the arguments alone. A title that only one side lists makes the builds
// differ, and two null facts count as equal.
bool same_build(const ReferenceBuild& a, const ReferenceBuild& b) {
  auto x = a.iterations, y = b.iterations;
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return a.compiler == b.compiler && a.kernel_flags == b.kernel_flags &&
         a.build_type == b.build_type && a.mpi_library == b.mpi_library && x == y;
}

// Looser than same_build: a title missing on one side is ignored. Iterations of 10 in A and 20 in
// B match a build with only 10 in A, but not one with 11 in A. The relation is not transitive,
// since a build without iterations matches both 10 and 11 in A, so it cannot be replaced by a
// lookup key.
bool same_digest_build(const ReferenceBuild& a, const ReferenceBuild& b) {
  if (a.compiler != b.compiler || a.kernel_flags != b.kernel_flags ||
      a.build_type != b.build_type || a.mpi_library != b.mpi_library)
    return false;
  for (const auto& [title, n] : a.iterations)
    for (const auto& [other_title, other_n] : b.iterations)
      if (title == other_title && n != other_n) return false;
  return true;
}

const HostReference* HostReferences::find(const std::string& program, int ranks,
                                          const std::string& workload, ReferencePhase phase,
                                          const ReferenceBuild& build) const {
  // An entry without a build is only remembered while the search goes on, so an exact build later
  // in the file still wins. Among several candidates of either kind the first in the file is
  // taken.
  const HostReference* any_build = nullptr;
  for (const HostReference& r : references)
    if (r.program == program && r.ranks == ranks && r.workload == workload && r.phase == phase) {
      if (!r.build && !any_build) any_build = &r;
      if (r.build && same_build(*r.build, build)) return &r;
    }
  return any_build;
}

std::vector<const KnownDigest*> HostReferences::digests_of(const std::string& program,
                                                           const ReferenceBuild& build,
                                                           const std::string& libc,
                                                           const std::string& math_library,
                                                           const std::string& cpu_features,
                                                           const std::string& workload) const {
  // The three texts are compared exactly, so "" matches only "". The pointers refer to elements of
  // digests and become invalid when that vector grows.
  std::vector<const KnownDigest*> out;
  for (const KnownDigest& d : digests)
    if (d.program == program && d.workload == workload && d.libc == libc &&
        d.math_library == math_library && d.cpu_features == cpu_features &&
        same_digest_build(d.build, build))
      out.push_back(&d);
  return out;
}

const KnownDigest* HostReferences::find_digest(const std::string& program,
                                               const ReferenceBuild& build, const std::string& libc,
                                               const std::string& math_library,
                                               const std::string& cpu_features,
                                               const std::string& workload,
                                               std::optional<std::int64_t> walk_version) const {
  // Needed because two empty optionals compare equal: without it a run of unknown walk version
  // would be matched with an entry that has none.
  if (!walk_version) return nullptr;
  for (const KnownDigest* d :
       digests_of(program, build, libc, math_library, cpu_features, workload))
    if (d->walk_version == walk_version) return d;
  return nullptr;
}

std::string alike_ranks_name(const std::string& libc, const std::string& math_library,
                             const std::string& cpu_features) {
  const auto text = [](const std::string& t) { return t.empty() ? "none" : terminal_text(t); };
  return "ranks with C library " + text(libc) + ", math library " + text(math_library) +
         ", CPU features " + text(cpu_features);
}

// Phase and build are named only where they are set apart from the defaults, which keeps the
// message for a plain entry short.
std::string reference_name(const HostReference& r) {
  std::string name = r.program + " with " + std::to_string(r.ranks) + " ranks in \"" +
                     terminal_text(r.workload) + "\"";
  if (r.phase == ReferencePhase::single_phase) name += ", rank 0's single phase";
  if (r.build) {
    name += ", of the build of compiler " + fact_text(r.build->compiler) + ", kernel flags " +
            fact_text(r.build->kernel_flags) + ", build type " + fact_text(r.build->build_type) +
            ", MPI library " + fact_text(r.build->mpi_library);
    for (const auto& [title, n] : r.build->iterations)
      name += ", iterations " + std::to_string(n) + " in \"" + terminal_text(title) + "\"";
  }
  return name;
}

HostReferences parse_host_references(const std::string& path, const std::string& text) {
  const std::string at = shown_path(path) + ": ";
  // With the last argument false the parser returns a discarded value instead of throwing, so
  // malformed text is reported as an InputError like the other errors.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw InputError(at + "not JSON");
  // The object test comes first, as the field lookups after it assume an object. A format that is
  // not text equals neither name and is refused too.
  if (!doc.is_object() || !doc.contains("format") ||
      (doc["format"] != reference_format && doc["format"] != build_reference_format))
    throw InputError(at + "not of format \"" + reference_format + "\" or \"" +
                     build_reference_format + "\"");
  const bool with_build = doc["format"] == build_reference_format;
  // "digests" counts as known in the second format only, so a document of the first never reaches
  // the digest loop.
  for (const auto& [key, value] : doc.items())
    if (key != "format" && key != "references" && !(with_build && key == "digests"))
      throw InputError(at + "the unknown field \"" + key + "\"");
  if (!doc.contains("references") || !doc["references"].is_array())
    throw InputError(at + "no list \"references\"");
  HostReferences out{path, {}, {}};
  std::set<std::string> seen;
  for (std::size_t i = 0; i < doc["references"].size(); ++i) {
    const std::string what = "reference " + std::to_string(i + 1);
    // The helpers know only the item's label, so their errors are caught and thrown again with the
    // path in front, as in "path: reference 3 has no "rate"". The repeat check sits inside the
    // block to get the same prefix.
    try {
      HostReference r = entry_of(doc["references"][i], what, with_build);
      // The key covers the build, so one workload may have an entry for each build and one more
      // without a build.
      if (!seen.insert(key_of(r)).second) throw InputError(what + " repeats " + reference_name(r));
      out.references.push_back(std::move(r));
    } catch (const InputError& e) {
      throw InputError(at + e.what());
    }
  }
  if (!doc.contains("digests")) return out;
  if (!doc["digests"].is_array()) throw InputError(at + "\"digests\" is not a list");
  for (std::size_t i = 0; i < doc["digests"].size(); ++i) {
    const std::string what = "digest " + std::to_string(i + 1);
    try {
      KnownDigest d = digest_of(doc["digests"][i], what);
      // Compares the new digest with those accepted so far through the same matching that lookups
      // use, so no two entries can both answer with one walk version for the same build. Two
      // entries that both lack a version count as a repeat. The search must end before push_back,
      // which may move the elements its pointers refer to.
      for (const KnownDigest* other :
           out.digests_of(d.program, d.build, d.libc, d.math_library, d.cpu_features, d.workload))
        if (other->walk_version == d.walk_version)
          throw InputError(what + " repeats the digest of " + d.program + " in \"" +
                           terminal_text(d.workload) + "\" for " +
                           alike_ranks_name(d.libc, d.math_library, d.cpu_features) +
                           " of one build and walk version");
      out.digests.push_back(std::move(d));
    } catch (const InputError& e) {
      throw InputError(at + e.what());
    }
  }
  return out;
}

// The size limits apply while reading, before parsing starts, so an oversized file never reaches
// the JSON parser.
HostReferences read_host_references(const std::string& path) {
  return parse_host_references(path, read_within_limits(path, reference_limits));
}

}  // namespace benchreport
