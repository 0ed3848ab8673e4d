// One SVG picture of one result file: a panel per workload with a bar per worker, the mean per
// worker as a dashed line and rank 0's single-phase rate as a dotted one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "chart.h"
#include "number_text.h"
#include "run_statistics.h"

namespace benchreport {

namespace {

constexpr double width = 960, panel_height = 372, header_height = 56;
constexpr double plot_left = 100, plot_right = width - 170, plot_top = 58, plot_height = 190;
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

// Up to this many workers a bar each; up to this many hosts a mark each; beyond, a distribution.
constexpr std::size_t most_bars = 32, most_host_marks = 64;
// Outliers named in a panel.
constexpr std::size_t most_outliers_named = 10;

// One host's workers: the minimum, median and maximum of their rates.
struct HostMark {
  std::string host;
  double low, middle, high;
  std::size_t ranks;
};

std::vector<HostMark> host_marks(const WorkloadFigures& w, double scale) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> rates;
  for (const WorkerFigures& worker : w.workers) {
    if (!rates.count(worker.host)) order.push_back(worker.host);
    const double v = worker.figures.rate.value / scale;
    auto& list = rates[worker.host];
    if (std::isfinite(v)) list.push_back(v);
  }
  std::vector<HostMark> marks;
  for (const std::string& host : order) {
    const std::vector<double>& v = rates[host];
    if (v.empty()) continue;
    marks.push_back({host, *std::min_element(v.begin(), v.end()), median(v),
                     *std::max_element(v.begin(), v.end()), v.size()});
  }
  return marks;
}

std::string panel(const WorkloadFigures& w, double top) {
  const double scale = w.printed_scale;
  const double plot_bottom = top + plot_top + plot_height;
  const double single = w.single_phase && std::isfinite(w.single_phase->rate.value)
                            ? w.single_phase->rate.value / scale
                            : NAN;
  const double mean = w.mean && std::isfinite(w.mean->value) ? w.mean->value / scale : NAN;

  std::vector<double> worker_rates;
  for (const WorkerFigures& worker : w.workers)
    if (std::isfinite(worker.figures.rate.value))
      worker_rates.push_back(worker.figures.rate.value / scale);
  double highest = 0;
  for (double v : worker_rates) highest = std::max(highest, v);
  for (double v : {single, mean})
    if (std::isfinite(v)) highest = std::max(highest, v);
  if (highest <= 0) highest = 1;
  const double step = tick_step(highest * 1.12);
  const double axis_top = std::ceil(highest * 1.12 / step) * step;
  auto y_of = [&](double v) {
    return plot_bottom - plot_height * std::clamp(v / axis_top, 0.0, 1.0);
  };
  const double single_y = std::isfinite(single) ? y_of(single) : NAN,
               mean_y = std::isfinite(mean) ? y_of(mean) : NAN;
  // True when a label at y would touch the rank-0 or the mean line.
  const auto crosses_a_line = [&](double y) {
    for (double line_y : {single_y, mean_y})
      if (std::isfinite(line_y) && y - 10 < line_y + 2 && y + 2 > line_y - 2) return true;
    return false;
  };

  std::string s = "<g class=\"panel\">\n";
  s += text(plot_left - 80, top + 22, w.title, "class=\"title\"");
  const auto with_mb = [](double v, const std::optional<Figure>& mib) {
    return six_digits(v) + (mib ? " (" + mib->printed + " MB/sec)" : "");
  };
  std::string facts;
  if (std::isfinite(single))
    facts += "rank 0's single phase " + with_mb(single, w.single_phase->mib_per_second) + "   ";
  if (std::isfinite(mean))
    facts += "mean per worker " + with_mb(mean, w.mean_mib_per_second) + "   ";
  if (w.overall) facts += "overall " + with_mb(w.overall->value / scale, w.overall_mib_per_second);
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

  const std::vector<HostMark> marks = host_marks(w, scale);
  std::string axis_title = "worker (rank @ host)";
  if (w.workers.empty()) {
    s += text((plot_left + plot_right) / 2, plot_top + top + 16,
              "the file has no line per worker here: the mean and the overall only",
              "class=\"note\" text-anchor=\"middle\"");
    axis_title = "";
  } else if (w.workers.size() <= most_bars) {
    const double slot = (plot_right - plot_left) / static_cast<double>(w.workers.size());
    for (std::size_t i = 0; i < w.workers.size(); ++i) {
      const WorkerFigures& worker = w.workers[i];
      const double v = worker.figures.rate.value / scale;
      const double bar = std::min(slot * 0.7, 90.0);
      const double cx = plot_left + slot * (static_cast<double>(i) + 0.5);
      const double y = std::isfinite(v) ? y_of(v) : plot_bottom;
      s += "<rect class=\"bar\" x=\"" + n(cx - bar / 2) + "\" y=\"" + n(y) + "\" width=\"" +
           n(bar) + "\" height=\"" + n(plot_bottom - y) + "\"><title>" +
           escaped("rank " + std::to_string(worker.rank) + " @" + worker.host + ": " +
                   worker.figures.rate.printed + " " + w.printed_unit) +
           "</title></rect>\n";
      if (slot >= 30) {
        // Above the bar, or inside it when a line passes there.
        double label_y = y - 4;
        std::string label_class = "value";
        if (crosses_a_line(label_y) && plot_bottom - y >= 16) {
          label_y = y + 12;
          label_class = "value-inside";
        }
        if (!crosses_a_line(label_y) || label_class == "value-inside")
          s += text(cx, label_y, worker.figures.rate.printed,
                    "class=\"" + label_class + "\" text-anchor=\"middle\"");
      }
      s += "<text class=\"label\" transform=\"translate(" + n(cx - 4) + " " + n(plot_bottom + 12) +
           ") rotate(30)\">" +
           escaped(std::to_string(worker.rank) + " @" + shortened(worker.host)) + "</text>\n";
    }
  } else if (marks.size() <= most_host_marks) {
    // One mark per host: its ranks' minimum to maximum, the median as a dot.
    const double slot = (plot_right - plot_left) / static_cast<double>(marks.size());
    const std::size_t label_every =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(14 / slot)));
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const HostMark& m = marks[i];
      const double cx = plot_left + slot * (static_cast<double>(i) + 0.5);
      s += line(cx, y_of(m.low), cx, y_of(m.high), "class=\"range\"");
      s += "<circle class=\"host\" cx=\"" + n(cx) + "\" cy=\"" + n(y_of(m.middle)) +
           "\" r=\"3\"><title>" +
           escaped(m.host + ": " + std::to_string(m.ranks) + " ranks, min " + six_digits(m.low) +
                   ", median " + six_digits(m.middle) + ", max " + six_digits(m.high)) +
           "</title></circle>\n";
      if (i % label_every) continue;
      s += "<text class=\"label\" transform=\"translate(" + n(cx - 4) + " " + n(plot_bottom + 12) +
           ") rotate(30)\">" + escaped(shortened(m.host)) + "</text>\n";
    }
    axis_title = "host (its ranks' minimum, median and maximum)";
  } else {
    // Too many hosts to name: the hosts sorted by their median, with their ranks' range.
    std::vector<HostMark> sorted = marks;
    std::sort(sorted.begin(), sorted.end(),
              [](const HostMark& a, const HostMark& b) { return a.middle < b.middle; });
    const double width_each = (plot_right - plot_left) / static_cast<double>(sorted.size());
    std::string band_top, band_bottom, curve;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const double x = plot_left + width_each * (static_cast<double>(i) + 0.5);
      band_top += n(x) + "," + n(y_of(sorted[i].high)) + " ";
      band_bottom = n(x) + "," + n(y_of(sorted[i].low)) + " " + band_bottom;
      curve += n(x) + "," + n(y_of(sorted[i].middle)) + " ";
    }
    s += "<polygon class=\"band\" points=\"" + band_top + band_bottom + "\"/>\n";
    s += "<polyline class=\"curve\" points=\"" + curve + "\"/>\n";
    for (double q : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const double x = plot_left + (plot_right - plot_left) * q;
      const std::size_t k =
          std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()));
      s += line(x, plot_bottom, x, plot_bottom + 4, "class=\"axis\"");
      s += text(x, plot_bottom + 16,
                (q == 0   ? "slowest "
                 : q == 1 ? "fastest "
                          : "") +
                    six_digits(100 * q) + " %: " + six_digits(sorted[k].middle),
                "class=\"label\" text-anchor=\"middle\"");
    }
    axis_title = std::to_string(sorted.size()) +
                 " hosts sorted by their ranks' median rate (band: minimum to maximum)";
  }

  // The worst outliers by name, then how many more.
  if (!worker_rates.empty()) {
    const double typical = median_worker_rate(w) / scale;
    std::vector<const WorkerFigures*> outliers;
    for (const WorkerFigures& worker : w.workers)
      if (std::isfinite(worker.figures.rate.value) &&
          worker.figures.rate.value / scale < straggler_share * typical)
        outliers.push_back(&worker);
    std::sort(outliers.begin(), outliers.end(), [](const WorkerFigures* a, const WorkerFigures* b) {
      return a->figures.rate.value < b->figures.rate.value;
    });
    if (!outliers.empty()) {
      // Five names a line, two lines at most.
      std::string named = "below 90 % of the median worker (" + six_digits(typical) + "): ";
      double y = plot_bottom + 82;
      for (std::size_t i = 0; i < outliers.size() && i < most_outliers_named; ++i) {
        named += (i % 5 ? ", " : "") + std::to_string(outliers[i]->rank) + " @" +
                 shortened(outliers[i]->host) + " " + outliers[i]->figures.rate.printed;
        const bool last = i + 1 == outliers.size() || i + 1 == most_outliers_named;
        if (last && outliers.size() > most_outliers_named)
          named += ", and " + std::to_string(outliers.size() - most_outliers_named) + " more";
        if (i % 5 == 4 || last) {
          s += text(plot_left - 80, y, named, "class=\"outliers\"");
          y += 14;
          named = "  ";
        }
      }
    }
  }

  // Labels at the right end of the two lines, kept apart when the lines are close.
  double single_label = std::isfinite(single) ? single_y + 4 : 0,
         mean_label = std::isfinite(mean) ? mean_y + 4 : 0;
  if (std::isfinite(single) && std::isfinite(mean) && std::abs(single_label - mean_label) < 14) {
    double& lower = single_label > mean_label ? single_label : mean_label;
    lower = std::min(single_label, mean_label) + 14;
  }
  if (std::isfinite(single)) {
    s += line(plot_left, single_y, plot_right, single_y, "class=\"single\"");
    s += text(plot_right + 6, single_label, "rank 0's single phase", "class=\"single-label\"");
  }
  if (std::isfinite(mean)) {
    s += line(plot_left, mean_y, plot_right, mean_y, "class=\"mean\"");
    s += text(plot_right + 6, mean_label, "mean per worker", "class=\"mean-label\"");
  }
  if (!axis_title.empty())
    s += text((plot_left + plot_right) / 2, plot_bottom + 64, axis_title,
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
       ".value-inside{font-size:10px;fill:white} .outliers{font-size:11px;fill:#8e1b10}\n"
       ".range{stroke:#4a78b5;stroke-width:2} .host{fill:#1d3c66}\n"
       ".band{fill:#4a78b5;fill-opacity:0.25;stroke:none} .curve{fill:none;stroke:#1d3c66;"
       "stroke-width:1.5}\n"
       "</style>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::string heading =
      file.program + ", " + std::to_string(file.ranks) + (file.ranks == 1 ? " rank" : " ranks");
  if (file.host) heading += ", rank 0 on " + *file.host;
  if (file.start_time)
    heading += ", started " + *file.start_time + (file.zone ? " " + *file.zone : "");
  s += text(20, 26, heading, "class=\"heading\"");
  s += text(20, 44,
            "each worker's rate; dashed: the mean per worker; dotted: rank 0's single phase, which "
            "ran while the workers ran",
            "class=\"sub\"");
  for (std::size_t i = 0; i < file.workloads.size(); ++i)
    s += panel(file.workloads[i], header_height + panel_height * static_cast<double>(i));
  return s + "</svg>\n";
}

}  // namespace benchreport
