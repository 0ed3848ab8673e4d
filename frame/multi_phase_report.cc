#include "multi_phase_report.h"

#include "start_up.h"
#include "worker_exchange.h"

namespace frame {

namespace {

const StreamText average_label{"Among all nodes, the average per thread was: ",
                               "Among all nodes, the average per thread  was: "};

}  // namespace

void mb_line(Stream s, const Workload& w, double rate) {
  if (w.texts.mb_factor == 0.0) return;
  value_line(s, "Conventionally, it was: ", megabytes_per_second(rate, w.texts.mb_factor),
             " MB/sec.");
}

double megabytes_per_second(double rate, double bytes_per_operation) {
  return rate * bytes_per_operation * 0.0009765625 * 0.0009765625;
}

std::string worker_prefix(int r, const std::string& name) {
  return "Thread:" + std::to_string(r) + " " + "@" + name + " ";
}

void report_worker(const Workload& w, int r) {
  const std::string prefix = worker_prefix(iprocs_temp[r], (*w.names)[r]);
  const double rate = w.received.results[r];
  for (Stream s : both_streams) {
    value_line(s, prefix + w.texts.worker_elapsed_label[s], w.received.spent[r], " Secs. ");
    value_line(s, prefix + "It was: ", rate / rate_scale, w.texts.unit[s]);
    mb_line(s, w, rate);
  }
}

void report_summary(const Workload& w) {
  const RateTexts& t = w.texts;
  const MultiPhaseTotals& totals = w.totals;
  const double overall = totals.overall;

  for (Stream s : both_streams) {
    text_line(s, "");
    value_line(s, t.overall_label[s], overall / rate_scale / t.summary_step, t.unit[s]);
    mb_line(s, w, overall);
    if (t.mb_factor != 0.0) text_line(s, "");
  }

  if (w.single) {
    const double improvement = overall / w.single->result;
    if (totals.improvement) *totals.improvement = improvement;
    for (Stream s : both_streams)
      value_line(s, "Multi-Thread Improvements: ", improvement, " times.");
  }

  totals.mean = overall / static_cast<double>(nproc - 1);
  for (Stream s : both_streams) {
    text_line(s, "");
    value_line(s, average_label[s], totals.mean / rate_scale / t.summary_step, t.average_unit[s]);
    mb_line(s, w, totals.mean);
  }
}

}  // namespace frame
