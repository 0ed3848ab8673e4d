// The chart as SVG: a fixed page of 960 pixels across, a panel of 372 pixels per workload. Text
// is escaped and valid UTF-8 whatever bytes the file's names hold.
#include "svg_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "number_text.h"
#include "run_statistics.h"

namespace benchreport {

namespace {

constexpr double width = 960, panel_height = 372, header_height = 56;
constexpr double plot_left = 100, plot_right = width - 170, plot_top = 58, plot_height = 190;
constexpr std::size_t longest_label = 18;
// Named outliers a line.
constexpr std::size_t outliers_a_line = 5;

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

// A coordinate, to a tenth of a pixel.
std::string n(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string shortened(const std::string& s) {
  return s.size() <= longest_label ? s : s.substr(0, longest_label - 3) + "...";
}

std::string text(double x, double y, const std::string& s, const std::string& attributes = "") {
  return "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + escaped(s) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& attributes) {
  return "<line x1=\"" + n(x1) + "\" y1=\"" + n(y1) + "\" x2=\"" + n(x2) + "\" y2=\"" + n(y2) +
         "\" " + attributes + "/>\n";
}

// A name under the plot at x, slanted so that neighbours do not overlap.
std::string slanted_label(double x, double plot_bottom, const std::string& s) {
  return "<text class=\"label\" transform=\"translate(" + n(x - 4) + " " + n(plot_bottom + 12) +
         ") rotate(30)\">" + escaped(s) + "</text>\n";
}

// Where one panel's values land.
struct PanelFrame {
  double top, plot_bottom, axis_top;
  double single_y = NAN, mean_y = NAN;  // the two lines, NaN when a panel has none

  PanelFrame(const ChartPanel& p, double top)
      : top(top), plot_bottom(top + plot_top + plot_height), axis_top(p.axis.top) {
    if (p.single_phase) single_y = y_of(p.single_phase->value);
    if (p.mean) mean_y = y_of(p.mean->value);
  }
  double y_of(double v) const {
    return plot_bottom - plot_height * std::clamp(v / axis_top, 0.0, 1.0);
  }
  // True when a label at y would touch the rank-0 or the mean line.
  bool crosses_a_line(double y) const {
    for (double line_y : {single_y, mean_y})
      if (std::isfinite(line_y) && y - 10 < line_y + 2 && y + 2 > line_y - 2) return true;
    return false;
  }
};

// The x of the middle of slot i of count across the plot.
double slot_middle(std::size_t i, std::size_t count) {
  const double slot = (plot_right - plot_left) / static_cast<double>(count);
  return plot_left + slot * (static_cast<double>(i) + 0.5);
}

std::string header(const ChartModel& model, double height) {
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
      model.program + ", " + std::to_string(model.ranks) + (model.ranks == 1 ? " rank" : " ranks");
  if (model.host) heading += ", rank 0 on " + *model.host;
  if (model.start_time)
    heading += ", started " + *model.start_time + (model.zone ? " " + *model.zone : "");
  s += text(20, 26, heading, "class=\"heading\"");
  s += text(20, 44,
            "each worker's rate; dashed: the mean per worker; dotted: rank 0's single phase, which "
            "ran while the workers ran",
            "class=\"sub\"");
  return s;
}

// The workload's title and its figures, each with its MB/sec when the file has it.
std::string title_and_facts(const ChartPanel& p, double top) {
  const auto with_mb = [](const ChartRate& r) {
    return six_digits(r.value) +
           (r.mib_per_second ? " (" + r.mib_per_second->printed + " MB/sec)" : "");
  };
  std::string facts;
  if (p.single_phase) facts += "rank 0's single phase " + with_mb(*p.single_phase) + "   ";
  if (p.mean) facts += "mean per worker " + with_mb(*p.mean) + "   ";
  if (p.overall) facts += "overall " + with_mb(*p.overall);
  return text(plot_left - 80, top + 22, p.title, "class=\"title\"") +
         text(plot_left - 80, top + 42, facts, "class=\"facts\"");
}

// The grid with its ticks, the two axes and the unit.
std::string axes(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  for (double v = 0; v <= p.axis.top + p.axis.step / 2; v += p.axis.step) {
    const double y = f.y_of(v);
    s += line(plot_left, y, plot_right, y, "class=\"grid\"");
    s += text(plot_left - 8, y + 4, six_digits(v), "class=\"tick\" text-anchor=\"end\"");
  }
  s += line(plot_left, f.top + plot_top, plot_left, f.plot_bottom, "class=\"axis\"");
  s += line(plot_left, f.plot_bottom, plot_right, f.plot_bottom, "class=\"axis\"");
  const double middle = f.top + plot_top + plot_height / 2;
  s += "<text class=\"unit\" transform=\"translate(" + n(plot_left - 62) + " " + n(middle) +
       ") rotate(-90)\" text-anchor=\"middle\">" + escaped(p.printed_unit) + "</text>\n";
  return s;
}

// A bar's value above it, or inside it when a line passes there; none where neither fits.
std::string bar_value(const ChartWorker& worker, double cx, double y, const PanelFrame& f) {
  double label_y = y - 4;
  std::string label_class = "value";
  if (f.crosses_a_line(label_y) && f.plot_bottom - y >= 16) {
    label_y = y + 12;
    label_class = "value-inside";
  }
  if (f.crosses_a_line(label_y) && label_class != "value-inside") return "";
  return text(cx, label_y, worker.printed, "class=\"" + label_class + "\" text-anchor=\"middle\"");
}

// A bar per worker, its value on it when there is room, and its rank and host under it.
std::string bars(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  const double slot = (plot_right - plot_left) / static_cast<double>(p.workers.size());
  const double bar = std::min(slot * 0.7, 90.0);
  for (std::size_t i = 0; i < p.workers.size(); ++i) {
    const ChartWorker& worker = p.workers[i];
    const double cx = slot_middle(i, p.workers.size());
    const double y = std::isfinite(worker.rate) ? f.y_of(worker.rate) : f.plot_bottom;
    s += "<rect class=\"bar\" x=\"" + n(cx - bar / 2) + "\" y=\"" + n(y) + "\" width=\"" + n(bar) +
         "\" height=\"" + n(f.plot_bottom - y) + "\"><title>" +
         escaped("rank " + std::to_string(worker.rank) + " @" + worker.host + ": " +
                 worker.printed + " " + p.printed_unit) +
         "</title></rect>\n";
    if (slot >= 30) s += bar_value(worker, cx, y, f);
    s += slanted_label(cx, f.plot_bottom,
                       std::to_string(worker.rank) + " @" + shortened(worker.host));
  }
  return s;
}

// A mark per host: its ranks' minimum to maximum, the median as a dot; as many names as fit.
std::string host_marks(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  const double slot = (plot_right - plot_left) / static_cast<double>(p.hosts.size());
  const std::size_t label_every =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(14 / slot)));
  for (std::size_t i = 0; i < p.hosts.size(); ++i) {
    const ChartHostMark& m = p.hosts[i];
    const double cx = slot_middle(i, p.hosts.size());
    s += line(cx, f.y_of(m.min), cx, f.y_of(m.max), "class=\"range\"");
    s += "<circle class=\"host\" cx=\"" + n(cx) + "\" cy=\"" + n(f.y_of(m.median)) +
         "\" r=\"3\"><title>" +
         escaped(m.host + ": " + std::to_string(m.ranks) + " ranks, min " + six_digits(m.min) +
                 ", median " + six_digits(m.median) + ", max " + six_digits(m.max)) +
         "</title></circle>\n";
    if (i % label_every == 0) s += slanted_label(cx, f.plot_bottom, shortened(m.host));
  }
  return s;
}

// The hosts in the model's order (by median): the medians as a curve in a band from the
// minimum to the maximum, and five medians named along the bottom.
std::string distribution(const ChartPanel& p, const PanelFrame& f) {
  const std::vector<ChartHostMark>& hosts = p.hosts;
  // The band runs along the maxima and back along the minima.
  std::string band_top, band_bottom, curve;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const double x = slot_middle(i, hosts.size());
    band_top += n(x) + "," + n(f.y_of(hosts[i].max)) + " ";
    curve += n(x) + "," + n(f.y_of(hosts[i].median)) + " ";
  }
  for (std::size_t i = hosts.size(); i-- > 0;)
    band_bottom += n(slot_middle(i, hosts.size())) + "," + n(f.y_of(hosts[i].min)) + " ";
  std::string s = "<polygon class=\"band\" points=\"" + band_top + band_bottom + "\"/>\n";
  s += "<polyline class=\"curve\" points=\"" + curve + "\"/>\n";
  for (double q : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const double x = plot_left + (plot_right - plot_left) * q;
    const std::size_t k = std::min(hosts.size() - 1, static_cast<std::size_t>(q * hosts.size()));
    s += line(x, f.plot_bottom, x, f.plot_bottom + 4, "class=\"axis\"");
    s += text(x, f.plot_bottom + 16,
              (q == 0   ? "slowest "
               : q == 1 ? "fastest "
                        : "") +
                  six_digits(100 * q) + " %: " + six_digits(hosts[k].median),
              "class=\"label\" text-anchor=\"middle\"");
  }
  return s;
}

// The workers in the panel's mode, or a note that the file has none.
std::string workers(const ChartPanel& p, const PanelFrame& f) {
  switch (p.mode) {
    case ChartMode::no_workers:
      return text((plot_left + plot_right) / 2, plot_top + f.top + 16,
                  "the file has no line per worker here: the mean and the overall only",
                  "class=\"note\" text-anchor=\"middle\"");
    case ChartMode::bars:
      return bars(p, f);
    case ChartMode::host_marks:
      return host_marks(p, f);
    case ChartMode::distribution:
      return distribution(p, f);
  }
  return "";
}

// What the horizontal axis holds in the panel's mode; none without workers.
std::string axis_title(const ChartPanel& p) {
  switch (p.mode) {
    case ChartMode::no_workers:
      return "";
    case ChartMode::bars:
      return "worker (rank @ host)";
    case ChartMode::host_marks:
      return "host (its ranks' minimum, median and maximum)";
    case ChartMode::distribution:
      return std::to_string(p.hosts.size()) +
             " hosts sorted by their ranks' median rate (band: minimum to maximum)";
  }
  return "";
}

// The slowest outliers by name, five a line, then how many more.
std::string outliers(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  std::string named = "below " + six_digits(100 * straggler_share) + " % of the median worker (" +
                      six_digits(p.median_worker) + "): ";
  double y = f.plot_bottom + 82;
  for (std::size_t i = 0; i < p.outliers.size(); ++i) {
    const ChartWorker& worker = p.outliers[i];
    named += (i % outliers_a_line ? ", " : "") + std::to_string(worker.rank) + " @" +
             shortened(worker.host) + " " + worker.printed;
    const bool last = i + 1 == p.outliers.size();
    if (last && p.more_outliers) named += ", and " + std::to_string(p.more_outliers) + " more";
    if (i % outliers_a_line == outliers_a_line - 1 || last) {
      s += text(plot_left - 80, y, named, "class=\"outliers\"");
      y += 14;
      named = "  ";
    }
  }
  return s;
}

// Rank 0's single phase and the mean across the plot, labelled at their right ends and the
// labels kept apart when the lines are close.
std::string rate_lines(const PanelFrame& f) {
  const bool single = std::isfinite(f.single_y), mean = std::isfinite(f.mean_y);
  double single_label = single ? f.single_y + 4 : 0, mean_label = mean ? f.mean_y + 4 : 0;
  if (single && mean && std::abs(single_label - mean_label) < 14) {
    double& lower = single_label > mean_label ? single_label : mean_label;
    lower = std::min(single_label, mean_label) + 14;
  }
  std::string s;
  if (single) {
    s += line(plot_left, f.single_y, plot_right, f.single_y, "class=\"single\"");
    s += text(plot_right + 6, single_label, "rank 0's single phase", "class=\"single-label\"");
  }
  if (mean) {
    s += line(plot_left, f.mean_y, plot_right, f.mean_y, "class=\"mean\"");
    s += text(plot_right + 6, mean_label, "mean per worker", "class=\"mean-label\"");
  }
  return s;
}

std::string panel(const ChartPanel& p, double top) {
  const PanelFrame f(p, top);
  std::string s = "<g class=\"panel\">\n";
  s += title_and_facts(p, top);
  s += axes(p, f);
  s += workers(p, f);
  s += outliers(p, f);
  s += rate_lines(f);
  const std::string title = axis_title(p);
  if (!title.empty())
    s += text((plot_left + plot_right) / 2, f.plot_bottom + 64, title,
              "class=\"axis-title\" text-anchor=\"middle\"");
  return s + "</g>\n";
}

}  // namespace

std::string render_svg(const ChartModel& model) {
  const double height =
      header_height + panel_height * static_cast<double>(model.panels.size()) + 16;
  std::string s = header(model, height);
  for (std::size_t i = 0; i < model.panels.size(); ++i)
    s += panel(model.panels[i], header_height + panel_height * static_cast<double>(i));
  return s + "</svg>\n";
}

}  // namespace benchreport
