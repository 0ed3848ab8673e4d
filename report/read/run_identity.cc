#include "run_identity.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace benchreport {

namespace {

// A figure as the programs print it: "%g" of the value in its printed unit.
void add_printed(std::string& out, const std::optional<Figure>& figure, double scale) {
  out += ' ';
  if (!figure) {
    out += '-';
    return;
  }
  const double v = figure->value / scale;
  if (std::isnan(v)) {
    out += "nan";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    out += text;
  }
}

void add_phase(std::string& out, const PhaseFigures& p, double scale) {
  add_printed(out, p.seconds, 1);
  add_printed(out, p.rate, scale);
}

std::optional<std::string> start_of(const ResultFile& f) {
  // The record's start is "2026-12-22T02:17:47+00:00": its first 19 characters are local time.
  if (f.record && f.record->start_time.size() >= 19 && !f.record->zone.empty())
    return f.record->start_time.substr(0, 19) + " " + f.record->zone;
  if (f.start_time && f.zone) return *f.start_time + " " + *f.zone;
  return std::nullopt;
}

}  // namespace

RunIdentity identity_of(const ResultFile& file) {
  RunIdentity id{.program = file.program,
                 .version = file.version,
                 .ranks = file.ranks,
                 .start = start_of(file),
                 .host = rank_0_host(file),
                 .figures = {}};
  for (const WorkloadFigures& w : file.workloads) {
    id.figures += w.title;
    id.figures += ':';
    const double scale = w.printed_scale;
    if (w.single_phase) add_phase(id.figures, *w.single_phase, scale);
    for (const WorkerFigures& worker : w.workers) {
      id.figures += " #" + std::to_string(worker.rank);
      add_phase(id.figures, worker.figures, scale);
    }
    add_printed(id.figures, w.overall, scale);
    add_printed(id.figures, w.mean, scale);
    id.figures += '\n';
  }
  return id;
}

CopyMatch match_copies(const RunIdentity& a, const RunIdentity& b) {
  // A copy that does not tell its start or rank 0's host agrees with any.
  const bool starts_agree = !a.start || !b.start || *a.start == *b.start;
  const bool hosts_agree = a.host.empty() || b.host.empty() || a.host == b.host;
  const bool same_rest = a.program == b.program && a.version == b.version && a.ranks == b.ranks &&
                         hosts_agree && a.figures == b.figures;
  if (same_rest && starts_agree) return CopyMatch::same_run;
  // Identical figures come from one run. Other figures are another run, even under one name,
  // start and host: two jobs may start in one second, each in its own directory.
  const bool claims_one_run = a.figures == b.figures;
  return claims_one_run ? CopyMatch::contradicting : CopyMatch::different_runs;
}

std::string disagreement(const RunIdentity& a, const RunIdentity& b) {
  std::vector<std::string> what;
  if (a.program != b.program) what.push_back("the program");
  if (a.version != b.version) what.push_back("the version");
  if (a.ranks != b.ranks) what.push_back("the rank count");
  if (a.start && b.start && *a.start != *b.start) what.push_back("the start");
  if (!a.host.empty() && !b.host.empty() && a.host != b.host) what.push_back("rank 0's host");
  if (a.figures != b.figures) what.push_back("the figures");
  std::string text;
  for (std::size_t i = 0; i < what.size(); ++i)
    text += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
  return text;
}

int copy_rank(const ResultFile& file) {
  if (file.copy == Copy::console) return 0;
  return file.record ? 2 : 1;
}

std::string copy_kind(const ResultFile& file) {
  if (file.copy == Copy::console) return "console copy";
  return file.record ? "result file with its record" : "result file";
}

}  // namespace benchreport
