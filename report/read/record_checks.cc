// A record belongs with a file when the file is what the program printed from the record's
// doubles: the check is exact, since both come from the same doubles through the same
// arithmetic and six significant digits.
#include "record_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "errors.h"
#include "figure_checks.h"
#include "number_text.h"
#include "report_texts.h"
#include "result_file_name.h"
#include "result_parser.h"
#include "start_time.h"

namespace benchreport {

namespace {

using namespace report_texts;

// "+05:30", "-03:30", "+00:00".
std::string offset_text(int seconds) {
  const int minutes = std::abs(seconds) / 60;
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100,
                minutes % 60);
  return text;
}

std::string at_line(const Figure& f) { return " (line " + std::to_string(f.line) + ")"; }

// A record workload without a single figure, that a file need not print (Effective Frequency in
// a run of one rank has no line).
bool holds_nothing(const WorkloadRecord& w) { return !w.single_phase && w.workers.empty(); }

class RecordMatch {
 public:
  RecordMatch(ResultFile& file, const RunRecord& record, const ProgramTexts& program)
      : file_(file), record_(record), program_(program) {}

  void whole_run() {
    run_facts();
    hosts();
    std::size_t next = 0;
    for (WorkloadFigures& w : file_.workloads) {
      while (next < record_.workloads.size() && record_.workloads[next].title != w.title &&
             holds_nothing(record_.workloads[next]))
        ++next;
      if (next == record_.workloads.size())
        disagree("it has no workload " + excerpt(w.title) + ", which the file has");
      if (record_.workloads[next].title != w.title)
        disagree("its workload " + excerpt(record_.workloads[next].title) + " stands where the " +
                 "file has " + excerpt(w.title));
      workload(w, record_.workloads[next++]);
    }
    for (; next < record_.workloads.size(); ++next)
      if (!holds_nothing(record_.workloads[next]))
        disagree("its workload " + excerpt(record_.workloads[next].title) + " is not in the file");
  }

 private:
  [[noreturn]] void disagree(const std::string& what) const {
    throw ParseError(shown_path(record_.path) + ": not the record of " +
                     in_quotes(shown_path(file_.path)) + ": " + what);
  }

  // The program, the rank count, and the start that the file's name gives.
  void run_facts() {
    if (record_.program != file_.program)
      disagree("it is a record of " + excerpt(record_.program) + ", the file one of " +
               file_.program);
    if (record_.version != file_.version)
      disagree("it is a record of version " + excerpt(record_.version) + ", the file one of " +
               file_.version);
    if (record_.ranks.size() != static_cast<std::size_t>(file_.ranks))
      disagree("it holds " + std::to_string(record_.ranks.size()) + " ranks, the file " +
               std::to_string(file_.ranks) + " (line 3)");
    if (!file_.start_time) return;
    const std::string named = *file_.start_time + " (" + as_utf8(*file_.zone) + ")";
    const std::string recorded = record_.start_time + " (" + record_.zone + ")";
    if (record_.start_time.substr(0, file_.start_time->size()) != *file_.start_time ||
        record_.zone != as_utf8(*file_.zone))
      disagree("it starts at " + terminal_text(recorded, 80) + ", the name of the file at " +
               terminal_text(named, 80));
    // Where the zone fixes an offset, the record's start has it: metrics takes the record's.
    const std::optional<int> fixed = fixed_offset(*file_.zone);
    if (fixed && fixed_offset(record_.start_time.substr(19)) != fixed)
      disagree("it starts at " + terminal_text(recorded, 80) + ", but " +
               terminal_text(as_utf8(*file_.zone), 80) + " is at " + offset_text(*fixed));
  }

  // Rank 0's host from the file's name, and each worker's from its lines.
  void hosts() {
    const std::string& first = record_.ranks.front().host;
    // The programs write a '/' of the name as '_' in the file's name (frame/start_up.cc).
    std::string named = first;
    std::replace(named.begin(), named.end(), '/', '_');
    if (file_.host && as_utf8(*file_.host) != named) {
      // A host whose own name ends in " (N)" reads as a run number; the record says which.
      const std::string whole = *file_.host + run_number_suffix(file_.path);
      if (as_utf8(whole) != named)
        disagree("rank 0 ran on " + excerpt(first) + ", the name of the file says " +
                 excerpt(*file_.host));
      file_.host = whole;
    }
    for (const WorkloadFigures& w : file_.workloads)
      for (const WorkerFigures& worker : w.workers) {
        const std::string& host = record_.ranks.at(static_cast<std::size_t>(worker.rank)).host;
        if (as_utf8(worker.host) != host)
          disagree("rank " + std::to_string(worker.rank) + " ran on " + excerpt(host) +
                   ", the file says " + excerpt(worker.host) + at_line(worker.figures.seconds));
      }
  }

  void workload(WorkloadFigures& w, const WorkloadRecord& r) {
    const WorkloadTexts& t = texts_of(program_, w);
    const std::string in = in_quotes(w.title) + ", ";
    if (w.single_phase.has_value() != r.single_phase.has_value())
      disagree(in + (r.single_phase ? "it has rank 0's single phase, the file none"
                                    : "it has no single phase, the file has rank 0's"));
    if (w.single_phase) phase(*w.single_phase, *r.single_phase, t, in + "rank 0's ");
    const std::size_t workers = static_cast<std::size_t>(file_.ranks - 1);
    if (r.workers.size() != workers)
      disagree(in + "it holds " + std::to_string(r.workers.size()) + " workers, the file's run " +
               std::to_string(workers));
    for (std::size_t k = 0; k < workers; ++k) {
      const int rank = static_cast<int>(k) + 1;
      if (r.workers[k].rank != rank)
        disagree(in + "its worker " + std::to_string(rank) + " is rank " +
                 std::to_string(r.workers[k].rank));
      if (!w.workers.empty())
        phase(w.workers[k].figures, r.workers[k].figures, t,
              in + "rank " + std::to_string(rank) + "'s ");
    }
    if (w.overall) summary(w, r, t, in);
  }

  void phase(PhaseFigures& p, const PhaseRecord& r, const WorkloadTexts& t,
             const std::string& whose) {
    take(p.seconds, r.seconds, 1, whose + "seconds");
    take(p.rate, r.rate, rate_scale, whose + "rate");
    if (p.mib_per_second) {
      const double mib = megabytes_per_second(p.rate.value, t.mb_factor);
      derived(*p.mib_per_second, mib, mib, whose + "MB/sec");
    }
  }

  // The summary lines as the program derives and prints them (frame/phase_reports.cc), from the
  // workers' rates summed in rank order.
  void summary(WorkloadFigures& w, const WorkloadRecord& r, const WorkloadTexts& t,
               const std::string& in) {
    double overall = 0;
    for (std::size_t k = 0; k < r.workers.size(); ++k)
      overall = overall + (w.workers.empty() ? r.workers[k].figures.rate.value_or(NAN)
                                             : w.workers[k].figures.rate.value);
    derived(*w.overall, overall, overall / rate_scale / t.summary_step,
            in + "the overall rate, the sum of the workers'");
    if (w.overall_mib_per_second) {
      const double mib = megabytes_per_second(overall, t.mb_factor);
      derived(*w.overall_mib_per_second, mib, mib, in + "the overall MB/sec");
    }
    if (w.improvement) {
      const double improvement = overall / w.single_phase->rate.value;
      derived(*w.improvement, improvement, improvement, in + "the improvement");
    }
    const double mean = overall / static_cast<double>(file_.ranks - 1);
    derived(*w.mean, mean, mean / rate_scale / t.summary_step, in + "the mean");
    if (w.mean_mib_per_second) {
      const double mib = megabytes_per_second(mean, t.mb_factor);
      derived(*w.mean_mib_per_second, mib, mib, in + "the mean's MB/sec");
    }
  }

  // A double of the record, printed as `value / scale`.
  void take(Figure& f, std::optional<double> value, double scale, const std::string& what) {
    if (!value) {
      if (std::isfinite(f.value))
        disagree(what + ": the record has null (not finite), but the file says " + f.printed +
                 at_line(f));
      return;  // the file's infinity or NaN stays
    }
    const std::string printed = six_digits(*value / scale);
    if (printed != f.printed)
      disagree(what + ": the record has " + number_text(*value) + ", which prints as " + printed +
               ", but the file says " + f.printed + at_line(f));
    f.value = *value;
  }

  // A figure the program derives from the record's doubles: `exact`, printed as `shown`.
  void derived(Figure& f, double exact, double shown, const std::string& what) {
    if (!std::isfinite(shown) || !std::isfinite(f.value)) {
      if (std::isfinite(shown) != std::isfinite(f.value))
        disagree(what + ": the record's figures give " + six_digits(shown) +
                 ", but the file says " + f.printed + at_line(f));
      return;  // the file's infinity or NaN stays
    }
    if (six_digits(shown) != f.printed)
      disagree(what + ": the record's figures give " + number_text(exact) + ", which prints as " +
               six_digits(shown) + ", but the file says " + f.printed + at_line(f));
    f.value = exact;
  }

  ResultFile& file_;
  const RunRecord& record_;
  const ProgramTexts& program_;
};

}  // namespace

void join_record(ResultFile& file, RunRecord record, const ProgramTexts& program) {
  RecordMatch(file, record, program).whole_run();
  file.record = std::move(record);
}

}  // namespace benchreport
