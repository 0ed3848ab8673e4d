#include "csv_renderer.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <utility>

#include "number_text.h"
#include "result_file_name.h"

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

// A text cell that a spreadsheet would take for a formula ("=HYPERLINK(...)" as a host name, a
// path or a record's CPU model) gets a leading "'", which shows it as the text it is. Numbers are
// written as numbers and never pass here; a lone "-" (standard input) is no formula.
std::string csv_text(const std::string& s) {
  constexpr std::string_view formula_openings = "=+-@\t\r";
  const bool formula = !s.empty() && formula_openings.find(s[0]) != std::string_view::npos;
  return csv_field(formula && s != "-" ? "'" + s : s);
}

std::string csv_number(const std::optional<Figure>& f) { return f ? number_text(f->value) : ""; }

// A part of the run column: letters, digits, '.' and '-' kept, every other byte '-', so that
// '_' divides the parts and the column needs no quoting in a shell, a path or gnuplot.
std::string run_part(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '-';
  return out;
}

// The run's start as the record gives it, with its UTC offset, else as the file name gives it,
// without one (a zone abbreviation fixes none); and the zone from the same source.
std::pair<std::string, std::string> start_and_zone(const ResultFile& f) {
  if (f.record) return {f.record->start_time, f.record->zone};
  return {f.start_time.value_or(""), f.zone.value_or("")};
}

// The run's columns: its version, start, zone and MPI library, and for a row of one rank its CPU
// model and CPUs, from the record; without one, the start and zone the file name gives. Built by
// appending: g++ 12 warns wrongly (-Wrestrict) on "," + a std::string.
std::string record_fields(const ResultFile& f, std::optional<int> rank) {
  const auto [start, zone] = start_and_zone(f);
  const std::string no_record;
  const RunRecord* r = f.record ? &*f.record : nullptr;
  std::string out;
  for (const std::string* field : {&f.version, &start, &zone, r ? &r->mpi_library : &no_record}) {
    out += ',';
    out += csv_text(*field);
  }
  out += ',';
  if (!r || !rank) return out += ',';
  const RankRecord& of = r->ranks.at(static_cast<std::size_t>(*rank));
  out += csv_text(of.cpu_model.value_or(""));
  out += ',';
  return out += csv_text(of.cpus.value_or(""));
}

// The run column: "<program>_<local start, 20261222T004000>_<rank 0's host>_<run number>", the
// run number the name's " (N)", 1 without; "<program>_<file name>" when neither the name nor a
// record tells the start. The same run read from two copies is the same run.
std::string run_name(const ResultFile& f) {
  const std::string start = start_and_zone(f).first;
  const std::string host = rank_0_host(f);
  if (start.size() < 19 || host.empty())
    return f.program + "_" + run_part(std::filesystem::path(f.path).filename().string());
  std::string basic;
  for (char c : start.substr(0, 19))
    if (c != '-' && c != ':') basic.push_back(c);
  // " (2)"; none when the record showed it to be the end of the host's own name.
  const std::string suffix = run_number_suffix(f.path);
  const bool numbered = !suffix.empty() && !(f.host && f.host->ends_with(suffix));
  const std::string number = numbered ? suffix.substr(2, suffix.size() - 3) : "1";
  return f.program + "_" + basic + "_" + run_part(host) + "_" + number;
}

// The rows of one workload of one file.
std::string workload_rows(const ResultFile& f, const WorkloadFigures& w) {
  const std::string start = csv_text(f.path) + "," + f.program + "," + std::to_string(f.ranks) +
                            "," + csv_text(w.title) + "," + w.unit + ",";
  std::string run = ",";
  run += csv_text(run_name(f));
  std::string out;
  auto row = [&](const std::string& phase, std::optional<int> rank, const std::string& host,
                 const std::optional<Figure>& seconds, const std::optional<Figure>& rate,
                 const std::optional<Figure>& mib, const std::optional<Figure>& improvement) {
    out += start + phase + "," + (rank ? std::to_string(*rank) : "") + "," + csv_text(host) + "," +
           csv_number(seconds) + "," + csv_number(rate) + "," + csv_number(mib) + "," +
           csv_number(improvement) + record_fields(f, rank) + run + "\n";
  };
  if (w.single_phase)
    row("single", 0, rank_0_host(f), w.single_phase->seconds, w.single_phase->rate,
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
      "version,start,zone,mpi_library,cpu_model,cpus,run\n";
  for (const ResultFile& f : files)
    for (const WorkloadFigures& w : f.workloads) out += workload_rows(f, w);
  return out;
}

}  // namespace benchreport
