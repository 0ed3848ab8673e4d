#include "host_reference.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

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

// A reference file of tens of thousands of entries fits; anything larger is no reference.
const ResultFileLimits reference_limits{1 << 20, 16 << 20, "reference file"};

// Whether the program prints a line per worker in a workload of that title: only those have
// hosts to judge.
bool has_workers(const std::string& program, const std::string& title) {
  for (const report_texts::ProgramTexts* p : {&procbench_texts::program, &membench_texts::program})
    if (program == p->name)
      for (const report_texts::WorkloadTexts* w : p->workloads)
        if (title == w->title) return w->per_worker_lines;
  return false;
}

// Reads one entry; `what` names it in messages ("reference 3").
HostReference entry_of(const json& e, const std::string& what) {
  if (!e.is_object()) throw InputError(what + " is not an object");
  static const std::set<std::string> fields = {"program", "ranks", "workload", "rate", "lower"};
  for (const auto& [key, value] : e.items())
    if (!fields.count(key)) throw InputError(what + " has the unknown field \"" + key + "\"");
  for (const std::string& field : fields)
    if (!e.contains(field)) throw InputError(what + " has no \"" + field + "\"");
  HostReference r;
  if (!e["program"].is_string() || (e["program"] != "procbench" && e["program"] != "membench"))
    throw InputError(what + ": \"program\" is neither \"procbench\" nor \"membench\"");
  r.program = e["program"].get<std::string>();
  if (!e["ranks"].is_number_integer() || e["ranks"].get<long long>() < 2 ||
      e["ranks"].get<long long>() > 1 << 30)
    throw InputError(what + ": \"ranks\" is not a whole number of 2 or more");
  r.ranks = e["ranks"].get<int>();
  if (!e["workload"].is_string() || !has_workers(r.program, e["workload"].get<std::string>()))
    throw InputError(what + ": \"workload\" is not the title of a workload of " + r.program +
                     " with a line per worker");
  r.workload = e["workload"].get<std::string>();
  if (!e["rate"].is_number() || !(e["rate"].get<double>() > 0) ||
      !std::isfinite(e["rate"].get<double>()))
    throw InputError(what + ": \"rate\" is not a rate above 0");
  r.rate = e["rate"].get<double>();
  if (!e["lower"].is_number() || !(e["lower"].get<double>() > -1) ||
      !(e["lower"].get<double>() <= 0))
    throw InputError(what + ": \"lower\" is not a fraction above -1 and at most 0");
  r.lower = e["lower"].get<double>();
  return r;
}

}  // namespace

const HostReference* HostReferences::find(const std::string& program, int ranks,
                                          const std::string& workload) const {
  for (const HostReference& r : references)
    if (r.program == program && r.ranks == ranks && r.workload == workload) return &r;
  return nullptr;
}

HostReferences parse_host_references(const std::string& path, const std::string& text) {
  const std::string at = shown_path(path) + ": ";
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw InputError(at + "not JSON");
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != reference_format)
    throw InputError(at + "not of format \"" + reference_format + "\"");
  for (const auto& [key, value] : doc.items())
    if (key != "format" && key != "references")
      throw InputError(at + "the unknown field \"" + key + "\"");
  if (!doc.contains("references") || !doc["references"].is_array())
    throw InputError(at + "no list \"references\"");
  HostReferences out{path, {}};
  std::set<std::tuple<std::string, int, std::string>> seen;
  for (std::size_t i = 0; i < doc["references"].size(); ++i) {
    const std::string what = "reference " + std::to_string(i + 1);
    try {
      HostReference r = entry_of(doc["references"][i], what);
      if (!seen.insert({r.program, r.ranks, r.workload}).second)
        throw InputError(what + " repeats " + r.program + " with " + std::to_string(r.ranks) +
                         " ranks in \"" + terminal_text(r.workload) + "\"");
      out.references.push_back(std::move(r));
    } catch (const InputError& e) {
      throw InputError(at + e.what());
    }
  }
  return out;
}

HostReferences read_host_references(const std::string& path) {
  return parse_host_references(path, read_within_limits(path, reference_limits));
}

}  // namespace benchreport
