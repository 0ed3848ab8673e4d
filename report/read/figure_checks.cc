// Each printed number carries the rounding of six significant digits (a relative error of at
// most 5e-6); a relation between figures holds within the rounding of the figures it ties
// together.
#include "figure_checks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "number_text.h"
#include "report_texts.h"

namespace benchreport {

namespace {

using namespace report_texts;

// Keeps references only, so the file and the program's texts must outlive it; check_figures builds
// one for a single call.
class ArithmeticCheck {
 public:
  ArithmeticCheck(const ResultFile& file, const ProgramTexts& program)
      : file_(file), program_(program) {}

  // Goes through the workloads in the file's order and stops at the first mismatch, because expect
  // throws; figures after it stay unchecked.
  void whole_file() {
    for (const WorkloadFigures& w : file_.workloads) {
      const WorkloadTexts& t = texts_of(program_, w);
      if (w.single_phase)
        phase(w.single_phase->seconds, w.single_phase->rate, t, w.single_phase->mib_per_second);
      for (const WorkerFigures& worker : w.workers)
        phase(worker.figures.seconds, worker.figures.rate, t, worker.figures.mib_per_second);
      // Past this line the mean is read without a test, so a workload with an overall rate must
      // have a mean too.
      if (!w.overall) continue;
      if (!w.workers.empty()) {
        double sum = 0;
        for (const WorkerFigures& worker : w.workers) sum += worker.figures.rate.value;
        // Two roundings are enough for any number of workers: summing rates that are not negative
        // keeps their relative error, and the printed sum adds its own.
        expect(*w.overall, sum, 2, "the overall rate is the sum of the workers' rates",
               w.workers.front().figures.rate.line);
      }
      if (w.overall_mib_per_second) mb(*w.overall_mib_per_second, *w.overall, t);
      // Three roundings, since the improvement, the overall rate and the single phase's rate were
      // each rounded in print.
      if (w.improvement && w.single_phase)
        expect(*w.improvement, w.overall->value / w.single_phase->rate.value, 3,
               "the improvement is the overall rate over the single phase's",
               w.single_phase->rate.line);
      // Rank 0 is not counted as a worker: with 8 ranks an overall rate of 700 must give a mean of
      // 100.
      expect(
          *w.mean, w.overall->value / (file_.ranks - 1), 2,
          "the mean is the overall rate over the " + std::to_string(file_.ranks - 1) + " workers",
          w.overall->line);
      if (w.mean_mib_per_second) mb(*w.mean_mib_per_second, *w.mean, t);
    }
  }

 private:
  void phase(const Figure& seconds, const Figure& rate, const WorkloadTexts& t,
             const std::optional<Figure>& mib) {
    expect(rate, program_.rate_numerator / seconds.value, 2,
           "the rate is " + six_digits(program_.rate_numerator) + " over the seconds",
           seconds.line);
    if (mib) mb(*mib, rate, t);
  }

  void mb(const Figure& mib, const Figure& rate, const WorkloadTexts& t) {
    expect(mib, rate.value * t.mb_factor / bytes_per_mb, 2,
           "MB/sec is the rate times " + six_digits(t.mb_factor) + " bytes over 1048576",
           rate.line);
  }

  // printed against what the other figures give, within `roundings` roundings.
  void expect(const Figure& printed, double from_others, int roundings, const std::string& relation,
              int other_line) {
    const double p = printed.value;
    bool holds;
    // Infinity minus infinity is NaN and would fail the comparison below, so figures that are not
    // finite match by kind instead: NaN with NaN, infinity with infinity of the same sign.
    // Otherwise the allowed gap grows with the larger figure: at two roundings 100000 agrees with
    // 100001 (about 1.00001 allowed) but not with 100002.
    if (!std::isfinite(p) || !std::isfinite(from_others))
      holds = std::isnan(p) == std::isnan(from_others) &&
              (std::isnan(p) || (std::isinf(p) && std::isinf(from_others) &&
                                 std::signbit(p) == std::signbit(from_others)));
    else
      holds = std::abs(p - from_others) <=
              roundings * 5.000001e-6 * std::max(std::abs(p), std::abs(from_others)) + 1e-300;
    if (holds) return;
    // The error is placed at the printed figure, and the text names the line it was derived from;
    // for a sum that is the first worker's line.
    fail(file_.path, printed.line,
         "the figures contradict each other: " + relation + " (line " + std::to_string(other_line) +
             "), which gives " + six_digits(from_others) + ", but the file says " + six_digits(p));
  }

  const ResultFile& file_;
  const ProgramTexts& program_;
};

}  // namespace

void check_figures(const ResultFile& file, const ProgramTexts& program) {
  ArithmeticCheck(file, program).whole_file();
}

// Matches the exact title and returns a reference to the program's own texts. An unknown title is
// a logic_error, not a ParseError, as it means the caller paired a file with the wrong program.
const report_texts::WorkloadTexts& texts_of(const report_texts::ProgramTexts& program,
                                            const WorkloadFigures& w) {
  for (const report_texts::WorkloadTexts* t : program.workloads)
    if (w.title == t->title) return *t;
  throw std::logic_error("a workload the program does not have");
}

}  // namespace benchreport
