// One SVG picture of one result file: a panel per workload with a bar per worker, the mean per
// worker as a dashed line and rank 0's single-phase rate as a dotted one.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "outputs.h"

namespace benchreport {

namespace {

constexpr double width = 960, panel_height = 330, header_height = 56;
constexpr double plot_left = 100, plot_right = width - 150, plot_top = 58, plot_height = 190;
constexpr std::size_t longest_label = 18;

// XML text: always valid UTF-8 (as_utf8), markup escaped.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (char c : as_utf8(bytes)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

std::string n(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string shortened(const std::string& s) {
  return s.size() <= longest_label ? s : s.substr(0, longest_label - 3) + "...";
}

// A round step (1, 2, 2.5 or 5 times a power of ten) giving about five ticks up to top.
double tick_step(double top) {
  const double raw = top / 5, power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

std::string text(double x, double y, const std::string& s, const std::string& attributes = "") {
  return "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + escaped(s) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& attributes) {
  return "<line x1=\"" + n(x1) + "\" y1=\"" + n(y1) + "\" x2=\"" + n(x2) + "\" y2=\"" + n(y2) +
         "\" " + attributes + "/>\n";
}

std::string panel(const WorkloadFigures& w, double top) {
  const double scale = w.printed_scale;
  const double plot_bottom = top + plot_top + plot_height;
  const double single = w.single_phase && std::isfinite(w.single_phase->rate.value)
                            ? w.single_phase->rate.value / scale
                            : NAN;
  const double mean = w.mean && std::isfinite(w.mean->value) ? w.mean->value / scale : NAN;

  double highest = 0;
  for (const WorkerFigures& worker : w.workers)
    if (std::isfinite(worker.figures.rate.value))
      highest = std::max(highest, worker.figures.rate.value / scale);
  for (double v : {single, mean})
    if (std::isfinite(v)) highest = std::max(highest, v);
  if (highest <= 0) highest = 1;
  const double step = tick_step(highest * 1.05);
  const double axis_top = std::ceil(highest * 1.05 / step) * step;
  auto y_of = [&](double v) {
    return plot_bottom - plot_height * std::clamp(v / axis_top, 0.0, 1.0);
  };

  std::string s = "<g class=\"panel\">\n";
  s += text(plot_left - 80, top + 22, w.title, "class=\"title\"");
  std::string facts;
  if (std::isfinite(single)) facts += "rank 0 alone " + six_digits(single) + "   ";
  if (std::isfinite(mean)) facts += "mean per worker " + six_digits(mean) + "   ";
  if (w.overall) facts += "overall " + six_digits(w.overall->value / scale);
  s += text(plot_left - 80, top + 42, facts, "class=\"facts\"");

  // Axes, ticks and grid.
  for (double v = 0; v <= axis_top + step / 2; v += step) {
    const double y = y_of(v);
    s += line(plot_left, y, plot_right, y, "class=\"grid\"");
    s += text(plot_left - 8, y + 4, six_digits(v), "class=\"tick\" text-anchor=\"end\"");
  }
  s += line(plot_left, top + plot_top, plot_left, plot_bottom, "class=\"axis\"");
  s += line(plot_left, plot_bottom, plot_right, plot_bottom, "class=\"axis\"");
  const double middle = top + plot_top + plot_height / 2;
  s += "<text class=\"unit\" transform=\"translate(" + n(plot_left - 62) + " " + n(middle) +
       ") rotate(-90)\" text-anchor=\"middle\">" + escaped(w.printed_unit) + "</text>\n";

  if (w.workers.empty()) {
    s += text((plot_left + plot_right) / 2, middle,
              "no per-worker figures in the file for this workload",
              "class=\"note\" text-anchor=\"middle\"");
  } else {
    const double slot = (plot_right - plot_left) / static_cast<double>(w.workers.size());
    const std::size_t label_every =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(14 / slot)));
    for (std::size_t i = 0; i < w.workers.size(); ++i) {
      const WorkerFigures& worker = w.workers[i];
      const double v = worker.figures.rate.value / scale;
      const double bar = std::min(slot * 0.7, 90.0);
      const double cx = plot_left + slot * (static_cast<double>(i) + 0.5);
      const double x = cx - bar / 2;
      const double y = std::isfinite(v) ? y_of(v) : plot_bottom;
      s += "<rect class=\"bar\" x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"" + n(bar) +
           "\" height=\"" + n(plot_bottom - y) + "\"><title>" +
           escaped("rank " + std::to_string(worker.rank) + " @" + worker.host + ": " +
                   worker.figures.rate.printed + " " + w.printed_unit) +
           "</title></rect>\n";
      if (slot >= 44)
        s += text(cx, y - 4, worker.figures.rate.printed, "class=\"value\" text-anchor=\"middle\"");
      if (i % label_every) continue;
      s += "<text class=\"label\" transform=\"translate(" + n(cx - 4) + " " + n(plot_bottom + 12) +
           ") rotate(30)\">" +
           escaped(std::to_string(worker.rank) + " @" + shortened(worker.host)) + "</text>\n";
    }
  }
  // Labels at the right end of the two lines, kept apart when the lines are close.
  double single_label = std::isfinite(single) ? y_of(single) + 4 : 0,
         mean_label = std::isfinite(mean) ? y_of(mean) + 4 : 0;
  if (std::isfinite(single) && std::isfinite(mean) && std::abs(single_label - mean_label) < 14) {
    double& lower = single_label > mean_label ? single_label : mean_label;
    lower = std::min(single_label, mean_label) + 14;
  }
  if (std::isfinite(single)) {
    s += line(plot_left, y_of(single), plot_right, y_of(single), "class=\"single\"");
    s += text(plot_right + 6, single_label, "rank 0 alone", "class=\"single-label\"");
  }
  if (std::isfinite(mean)) {
    s += line(plot_left, y_of(mean), plot_right, y_of(mean), "class=\"mean\"");
    s += text(plot_right + 6, mean_label, "mean per worker", "class=\"mean-label\"");
  }
  s += text((plot_left + plot_right) / 2, plot_bottom + 80, "worker (rank @ host)",
            "class=\"axis-title\" text-anchor=\"middle\"");
  return s + "</g>\n";
}

}  // namespace

std::string chart(const ResultFile& file) {
  const double height =
      header_height + panel_height * static_cast<double>(file.workloads.size()) + 16;
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(width) + "\" height=\"" +
       n(height) + "\" viewBox=\"0 0 " + n(width) + " " + n(height) +
       "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  s += "<style>\n"
       ".heading{font-size:17px;font-weight:bold} .sub{font-size:12px;fill:#444}\n"
       ".title{font-size:15px;font-weight:bold} .facts{font-size:12px;fill:#333}\n"
       ".tick,.label{font-size:11px;fill:#333} .unit,.axis-title{font-size:12px;fill:#222} "
       ".note{font-size:13px;fill:#666}\n"
       ".grid{stroke:#e3e3e3;stroke-width:1} .axis{stroke:#222;stroke-width:1.2}\n"
       ".bar{fill:#4a78b5} .mean{stroke:#c0392b;stroke-width:2;stroke-dasharray:8 5}\n"
       ".single{stroke:#e08e0b;stroke-width:2.2;stroke-dasharray:2 4} "
       ".mean-label{font-size:11px;fill:#c0392b}\n"
       ".single-label{font-size:11px;fill:#b06f00} .value{font-size:10px;fill:#1d3c66}\n"
       "</style>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::string heading =
      file.program + ", " + std::to_string(file.ranks) + (file.ranks == 1 ? " rank" : " ranks");
  if (file.host) heading += ", rank 0 on " + *file.host;
  if (file.start_time)
    heading += ", started " + *file.start_time + (file.zone ? " " + *file.zone : "");
  s += text(20, 26, heading, "class=\"heading\"");
  s += text(20, 44, "bars: each worker's rate; dashed: the mean per worker; dotted: rank 0 alone",
            "class=\"sub\"");
  for (std::size_t i = 0; i < file.workloads.size(); ++i)
    s += panel(file.workloads[i], header_height + panel_height * static_cast<double>(i));
  return s + "</svg>\n";
}

}  // namespace benchreport
