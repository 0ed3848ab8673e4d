// JSON and CSV: every figure of every file, nothing derived.
#include <cmath>
#include <nlohmann/json.hpp>

#include "number_text.h"
#include "outputs.h"

namespace benchreport {

namespace {

using json = nlohmann::ordered_json;

// JSON has no infinity or NaN.
json value(const Figure& f) { return std::isfinite(f.value) ? json(f.value) : json(nullptr); }
json value(const std::optional<Figure>& f) { return f ? value(*f) : json(nullptr); }

json phase(const PhaseFigures& p) {
  json j{{"seconds", value(p.seconds)}, {"rate", value(p.rate)}};
  if (p.mib_per_second) j["mib_per_second"] = value(p.mib_per_second);
  return j;
}

json workload(const WorkloadFigures& w) {
  json j{{"title", w.title}, {"unit", w.unit}};
  j["single_phase"] = w.single_phase ? phase(*w.single_phase) : json(nullptr);
  j["workers"] = json::array();
  for (const WorkerFigures& worker : w.workers) {
    json wj{{"rank", worker.rank}, {"host", as_utf8(worker.host)}};
    wj.update(phase(worker.figures));
    j["workers"].push_back(wj);
  }
  j["overall"] = value(w.overall);
  if (w.overall_mib_per_second) j["overall_mib_per_second"] = value(w.overall_mib_per_second);
  j["improvement"] = value(w.improvement);
  j["mean"] = value(w.mean);
  if (w.mean_mib_per_second) j["mean_mib_per_second"] = value(w.mean_mib_per_second);
  return j;
}

json optional_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// RFC 4180: quoted when it holds a comma, a quote or a line break (result file names do).
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

std::string csv_number(const std::optional<Figure>& f) { return f ? number_text(f->value) : ""; }

}  // namespace

std::string to_json(const std::vector<ResultFile>& files) {
  json all = json::array();
  for (const ResultFile& f : files) {
    json j{{"path", as_utf8(f.path)},
           {"program", f.program},
           {"ranks", f.ranks},
           {"zone", optional_text(f.zone)},
           {"start_time", optional_text(f.start_time)},
           {"host", f.host ? json(as_utf8(*f.host)) : json(nullptr)}};
    j["workloads"] = json::array();
    for (const WorkloadFigures& w : f.workloads) j["workloads"].push_back(workload(w));
    all.push_back(j);
  }
  return json{{"files", all}}.dump(2) + "\n";
}

std::string to_csv(const std::vector<ResultFile>& files) {
  std::string out =
      "path,program,ranks,workload,unit,phase,rank,host,seconds,rate,mib_per_second,improvement\n";
  for (const ResultFile& f : files)
    for (const WorkloadFigures& w : f.workloads) {
      const std::string start = csv_field(f.path) + "," + f.program + "," +
                                std::to_string(f.ranks) + "," + csv_field(w.title) + "," + w.unit +
                                ",";
      auto row = [&](const std::string& phase, const std::string& rank, const std::string& host,
                     const std::optional<Figure>& seconds, const std::optional<Figure>& rate,
                     const std::optional<Figure>& mib, const std::optional<Figure>& improvement) {
        out += start + phase + "," + rank + "," + csv_field(host) + "," + csv_number(seconds) +
               "," + csv_number(rate) + "," + csv_number(mib) + "," + csv_number(improvement) +
               "\n";
      };
      if (w.single_phase)
        row("single", "0", f.host.value_or(""), w.single_phase->seconds, w.single_phase->rate,
            w.single_phase->mib_per_second, {});
      for (const WorkerFigures& worker : w.workers)
        row("worker", std::to_string(worker.rank), worker.host, worker.figures.seconds,
            worker.figures.rate, worker.figures.mib_per_second, {});
      if (w.overall) row("overall", "", "", {}, w.overall, w.overall_mib_per_second, w.improvement);
      if (w.mean) row("mean", "", "", {}, w.mean, w.mean_mib_per_second, {});
    }
  return out;
}

}  // namespace benchreport
