#include "phase_reports.h"

#include "progress.h"
#include "report_lines.h"
#include "start_up.h"
#include "worker_exchange.h"

namespace frame {

using namespace report_texts;

void report_single_phase(const WorkloadBinding& w) {
  const SinglePhaseGlobals& g = *w.single;
  for (Stream s : both_streams) phase_lines(s, "", elapsed_label, g.spent, g.result, w.texts);
  empty_lines(1);
}

void report_worker(const WorkloadBinding& w, int r) {
  const std::string prefix = worker_prefix(iprocs_temp[r], (*w.names)[r]);
  for (Stream s : both_streams)
    phase_lines(s, prefix, w.texts.worker_elapsed_label[s], w.received.spent[r],
                w.received.results[r], w.texts);
}

void report_summary(const WorkloadBinding& w) {
  const WorkloadTexts& t = w.texts;
  const MultiPhaseTotals& totals = w.totals;
  const double overall = totals.overall;

  for (Stream s : both_streams) {
    text_line(s, "");
    value_line(s, t.overall_label[s], overall / rate_scale / t.summary_step, t.unit[s]);
    mb_line(s, t, overall);
    if (t.mb_factor != 0.0) text_line(s, "");
  }

  if (w.single) {
    const double improvement = overall / w.single->result;
    if (totals.improvement) *totals.improvement = improvement;
    for (Stream s : both_streams) value_line(s, improvement_label, improvement, improvement_unit);
  }

  totals.mean = overall / static_cast<double>(nproc - 1);
  for (Stream s : both_streams) {
    text_line(s, "");
    value_line(s, average_label[s], totals.mean / rate_scale / t.summary_step, t.average_unit[s]);
    mb_line(s, t, totals.mean);
  }
}

void collect_and_report(const WorkloadBinding& w) {
  progress(w.texts.title, "collecting the workers' numbers");
  for (int r = 1; r < nproc; ++r) {
    receive_worker_results(w, r);
    if (w.names) report_worker(w, r);
  }
  report_summary(w);
}

}  // namespace frame
