#include "csv_renderer.h"

#include "number_text.h"

namespace benchreport {

namespace {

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

// The run's version, from its banner (a record's is the same); then the record's columns: the
// run's start, zone and MPI library, and for a row of one rank its CPU model and CPUs; empty
// without a record. Built by appending: g++ 12 warns wrongly (-Wrestrict) on "," + a std::string.
std::string record_fields(const ResultFile& f, std::optional<int> rank) {
  std::string out = ",";
  out += csv_field(f.version);
  if (!f.record) return out + ",,,,,";
  const RunRecord& r = *f.record;
  for (const std::string* field : {&r.start_time, &r.zone, &r.mpi_library}) {
    out += ',';
    out += csv_field(*field);
  }
  out += ',';
  if (!rank) return out += ',';
  const RankRecord& of = r.ranks.at(static_cast<std::size_t>(*rank));
  out += csv_field(of.cpu_model.value_or(""));
  out += ',';
  return out += csv_field(of.cpus.value_or(""));
}

// The rows of one workload of one file.
std::string workload_rows(const ResultFile& f, const WorkloadFigures& w) {
  const std::string start = csv_field(f.path) + "," + f.program + "," + std::to_string(f.ranks) +
                            "," + csv_field(w.title) + "," + w.unit + ",";
  std::string out;
  auto row = [&](const std::string& phase, std::optional<int> rank, const std::string& host,
                 const std::optional<Figure>& seconds, const std::optional<Figure>& rate,
                 const std::optional<Figure>& mib, const std::optional<Figure>& improvement) {
    out += start + phase + "," + (rank ? std::to_string(*rank) : "") + "," + csv_field(host) + "," +
           csv_number(seconds) + "," + csv_number(rate) + "," + csv_number(mib) + "," +
           csv_number(improvement) + record_fields(f, rank) + "\n";
  };
  if (w.single_phase)
    row("single", 0, f.host.value_or(""), w.single_phase->seconds, w.single_phase->rate,
        w.single_phase->mib_per_second, {});
  for (const WorkerFigures& worker : w.workers)
    row("worker", worker.rank, worker.host, worker.figures.seconds, worker.figures.rate,
        worker.figures.mib_per_second, {});
  if (w.overall) row("overall", {}, "", {}, w.overall, w.overall_mib_per_second, w.improvement);
  if (w.mean) row("mean", {}, "", {}, w.mean, w.mean_mib_per_second, {});
  return out;
}

}  // namespace

std::string to_csv(const std::vector<ResultFile>& files) {
  std::string out =
      "path,program,ranks,workload,unit,phase,rank,host,seconds,rate,mib_per_second,improvement,"
      "version,start,zone,mpi_library,cpu_model,cpus\n";
  for (const ResultFile& f : files)
    for (const WorkloadFigures& w : f.workloads) out += workload_rows(f, w);
  return out;
}

}  // namespace benchreport
