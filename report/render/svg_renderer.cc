// The chart as SVG: a fixed page of 960 pixels across, a panel per workload as tall as its text
// needs. Text is escaped and valid UTF-8 whatever bytes the file's names hold; every text is
// placed by its estimated extent (svg_text.h) inside the page and apart from the others.
#include "svg_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "html_text.h"
#include "number_text.h"
#include "svg_text.h"

namespace benchreport {

namespace {

constexpr double width = 960, margin = 20, plot_height = 190;
constexpr double plot_left = 100, plot_right = width - 170;
// Font sizes of the classes below, the estimates' input.
constexpr double heading_size = 17, sub_size = 12, facts_size = 12, small_size = 11,
                 value_size = 10;
// Characters of a host's name under the plot, and in a line of names.
constexpr std::size_t longest_label = 20, longest_listed = 28;
// Outliers and workers above the axis named in a panel; flagged hosts named on a distribution.
constexpr std::size_t most_listed = 5, most_callouts = 8;

// Text of the chart: its attributes are all quoted with ", so an apostrophe stays as it is.
std::string escaped(const std::string& bytes) { return markup_escaped(bytes, false); }

std::string n(double v) { return coordinate(v); }

std::string text(double x, double y, const std::string& s, const std::string& attributes = "") {
  return "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + escaped(s) + "</text>\n";
}

// A text that may stand for a longer one: the full one as its tooltip.
std::string titled(const std::string& full, const std::string& shown, const std::string& svg) {
  if (full == shown) return svg;
  return "<g><title>" + escaped(full) + "</title>" + svg + "</g>\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& attributes) {
  return "<line x1=\"" + n(x1) + "\" y1=\"" + n(y1) + "\" x2=\"" + n(x2) + "\" y2=\"" + n(y2) +
         "\" " + attributes + "/>\n";
}

// A rectangle's start tag, left open for its end or its tooltip.
std::string rect(const std::string& css, double x, double y, double w, double h) {
  return "<rect class=\"" + css + "\" x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"" + n(w) +
         "\" height=\"" + n(h) + "\"";
}

// A name under the plot, centred on x: across when it fits the slot, else upright from the top.
std::string name_label(double x, double plot_bottom, double slot, const std::string& full,
                       const std::string& shown, const std::string& css) {
  const double size = std::clamp(std::floor(slot) - 1, 7.0, small_size);
  const std::string font = "font-size=\"" + n(size) + "\"";
  if (text_width(shown, size, css == "flagged-label") <= slot - 4)
    return titled(full, shown,
                  text(x, plot_bottom + 6 + size, shown,
                       "class=\"" + css + "\" " + font + " text-anchor=\"middle\""));
  return titled(full, shown,
                "<text class=\"" + css + "\" " + font +
                    " text-anchor=\"end\" transform=\"translate(" + n(x + size * 0.35) + " " +
                    n(plot_bottom + 6) + ") rotate(-90)\">" + escaped(shown) + "</text>\n");
}

// How far the names under a plot reach below it; red names are bold.
double name_band(const std::vector<std::string>& names, const std::vector<bool>& red, double slot) {
  const double size = std::clamp(std::floor(slot) - 1, 7.0, small_size);
  double reach = 6 + size;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const double w = text_width(names[i], size, red[i]);
    if (w > slot - 4) reach = std::max(reach, 6 + w);
  }
  return reach + 6;
}

// The x of the middle of slot i of count across the plot.
double slot_middle(std::size_t i, std::size_t count) {
  const double slot = (plot_right - plot_left) / static_cast<double>(count);
  return plot_left + slot * (static_cast<double>(i) + 0.5);
}

// The width of one of count slots across the plot; the whole plot for none.
double slot_of(std::size_t count) {
  return (plot_right - plot_left) / static_cast<double>(std::max<std::size_t>(count, 1));
}

std::string with_mb(const ChartRate& r) {
  return six_digits(r.value) +
         (r.mib_per_second ? " (" + r.mib_per_second->printed + " MB/sec)" : "");
}

std::string worker_name(const ChartWorker& w, std::size_t most) {
  return std::to_string(w.rank) + " @" + shortened_in_the_middle(as_utf8(w.host), most);
}

// The workload's figures, each with its MB/sec when the file has it.
std::vector<std::string> facts_pieces(const ChartPanel& p) {
  std::vector<std::string> pieces;
  if (p.single_phase) pieces.push_back("rank 0's single phase " + with_mb(*p.single_phase) + "   ");
  if (p.mean) pieces.push_back("mean per worker " + with_mb(*p.mean) + "   ");
  if (p.overall) pieces.push_back("overall " + with_mb(*p.overall));
  return pieces;
}

// What lies above the axis: the fastest workers and the lines drawn at its edge.
std::vector<std::string> above_pieces(const ChartPanel& p) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < p.beyond.size() && i < most_listed; ++i)
    pieces.push_back(worker_name(p.beyond[i], longest_listed) + " " + p.beyond[i].printed + ", ");
  if (p.beyond.size() > most_listed)
    pieces.push_back("and " + std::to_string(p.beyond.size() - most_listed) + " more, ");
  if (p.single_phase && p.single_phase->value > p.axis.top)
    pieces.push_back("rank 0's single phase " + six_digits(p.single_phase->value) + ", ");
  if (p.mean && p.mean->value > p.axis.top)
    pieces.push_back("mean per worker " + six_digits(p.mean->value) + ", ");
  if (pieces.empty()) return pieces;
  std::string& last = pieces.back();
  last.resize(last.size() - 2);
  pieces.insert(pieces.begin(), "above the axis, drawn at its top (\u25B2): ");
  return pieces;
}

// The slowest workers by name, then how many more.
std::vector<std::string> outlier_pieces(const ChartPanel& p) {
  if (p.outliers.empty()) return {};
  std::vector<std::string> pieces{"below " + six_digits(100 * p.outlier_share) +
                                  " % of the median worker (" + six_digits(p.median_worker) +
                                  "): "};
  for (std::size_t i = 0; i < p.outliers.size(); ++i)
    pieces.push_back(worker_name(p.outliers[i], longest_listed) + " " + p.outliers[i].printed +
                     (i + 1 < p.outliers.size() || p.more_outliers ? ", " : ""));
  if (p.more_outliers) pieces.push_back("and " + std::to_string(p.more_outliers) + " more");
  return pieces;
}

// The names under the plot, one a slot; none for a distribution.
std::vector<std::string> slot_names(const ChartPanel& p) {
  std::vector<std::string> names;
  if (p.mode == ChartMode::bars)
    for (const ChartWorker& w : p.workers) names.push_back(worker_name(w, longest_label));
  if (p.mode == ChartMode::host_marks)
    for (const ChartHostMark& m : p.hosts)
      names.push_back(shortened_in_the_middle(as_utf8(m.host), longest_label));
  return names;
}

// Where one panel's texts and values land, from the top down.
struct PanelFrame {
  double top = 0, plot_top = 0, plot_bottom = 0, axis_top = 1, axis_title_y = 0, bottom = 0;
  std::vector<std::string> facts, above, names, outliers;
  double slot = 0;
  bool values_across = true;  // every bar's value fits its slot across: all are drawn so

  PanelFrame(const ChartPanel& p, double top) : top(top), axis_top(p.axis.top) {
    const double room = width - 2 * margin;
    facts = wrapped(facts_pieces(p), room, facts_size);
    double y = top + 42 + 16 * static_cast<double>(facts.empty() ? 0 : facts.size() - 1);
    if (p.mode == ChartMode::no_workers) {
      bottom = y + 40;
      return;
    }
    above = wrapped(above_pieces(p), room, small_size);
    y += 15 * static_cast<double>(above.size());
    plot_top = y + 18;
    plot_bottom = plot_top + plot_height;
    names = slot_names(p);
    slot = slot_of(p.mode == ChartMode::bars ? p.workers.size() : p.hosts.size());
    for (const ChartWorker& w : p.workers)
      values_across = values_across && text_width(w.printed, value_size) + 4 <= slot;
    std::vector<bool> red;
    if (p.mode == ChartMode::bars)
      for (const ChartWorker& w : p.workers) red.push_back(w.flagged);
    else
      for (const ChartHostMark& m : p.hosts) red.push_back(m.flagged);
    const double band = p.mode == ChartMode::distribution ? 22 : name_band(names, red, slot);
    axis_title_y = plot_bottom + band + 14;
    outliers = wrapped(outlier_pieces(p), room, small_size);
    bottom = axis_title_y + 14 * static_cast<double>(outliers.size() + 1) + 8;
  }
  double y_of(double v) const {
    return plot_bottom - plot_height * std::clamp(v / axis_top, 0.0, 1.0);
  }
};

constexpr const char* style =
    "<style>\n"
    ".heading{font-size:17px;font-weight:bold} .sub{font-size:12px;fill:#444}\n"
    ".title{font-size:15px;font-weight:bold} .facts{font-size:12px;fill:#333}\n"
    ".tick,.label{font-size:11px;fill:#333} .unit,.axis-title{font-size:12px;fill:#222} "
    ".note{font-size:13px;fill:#666}\n"
    ".grid{stroke:#e3e3e3;stroke-width:1} .axis{stroke:#222;stroke-width:1.2}\n"
    ".bar,.patch{fill:#3a679f} .bar-flagged,.patch-flagged{fill:#b3261e} .backing{fill:white}\n"
    ".mean{stroke:#c0392b;stroke-width:2;stroke-dasharray:8 5}\n"
    ".single{stroke:#e08e0b;stroke-width:2.2;stroke-dasharray:2 4} "
    ".mean-label{font-size:11px;fill:#c0392b}\n"
    ".single-label{font-size:11px;fill:#b06f00} .value{font-size:10px;fill:#1d3c66}\n"
    ".value-inside{font-size:10px;fill:white} .outliers{font-size:11px;fill:#8e1b10}\n"
    ".above{font-size:11px;fill:#333} .beyond{fill:#222}\n"
    ".flagged-label{font-size:11px;font-weight:bold;fill:#b3261e} .leader{stroke:#b3261e}\n"
    ".callout-ground{fill:white;fill-opacity:0.75}\n"
    ".range{stroke:#3a679f;stroke-width:2} .host{fill:#1d3c66}\n"
    ".range-flagged{stroke:#b3261e;stroke-width:2} .host-flagged{fill:#b3261e}\n"
    ".band{fill:#3a679f;fill-opacity:0.25;stroke:none} .curve{fill:none;stroke:#1d3c66;"
    "stroke-width:1.5}\n"
    "</style>\n";

// The heading's lines: what ran, the key to the lines, and to the red marks when there are any.
struct HeaderLines {
  std::vector<std::string> heading, sub;
  std::string full_host;
  double bottom = 0;

  explicit HeaderLines(const ChartModel& model) {
    std::vector<std::string> pieces{model.program + ", " + std::to_string(model.ranks) +
                                    (model.ranks == 1 ? " rank" : " ranks")};
    if (model.host) {
      full_host = as_utf8(*model.host);
      pieces.back() += ", ";
      pieces.push_back("rank 0 on " + full_host);
    }
    if (model.start_time) {
      pieces.back() += ", ";
      pieces.push_back("started " + *model.start_time + (model.zone ? " " + *model.zone : ""));
    }
    heading = wrapped(pieces, width - 2 * margin, heading_size, true);
    std::vector<std::string> key{"each worker's rate; ", "dashed: the mean per worker; ",
                                 "dotted: rank 0's single phase, which ran while the workers ran"};
    if (model.any_flagged) {
      key.back() += "; ";
      key.push_back("red: a host that benchreport hosts flags, ");
      key.push_back("its ranks' median below " + six_digits(100 * model.flag_threshold) +
                    " % of the median worker");
    }
    sub = wrapped(key, width - 2 * margin, sub_size);
    bottom = 26 + 20 * static_cast<double>(heading.size() - 1) +
             18 * static_cast<double>(sub.size()) + 12;
  }
};

std::string header(const ChartModel& model, const HeaderLines& lines, double height) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(width) + "\" height=\"" +
       n(height) + "\" viewBox=\"0 0 " + n(width) + " " + n(height) +
       "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
  s += style;
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  double y = 26;
  std::string heading;
  for (const std::string& l : lines.heading) {
    heading += text(margin, y, l, "class=\"heading\"");
    y += 20;
  }
  const bool host_cut =
      model.host &&
      std::none_of(lines.heading.begin(), lines.heading.end(), [&](const std::string& l) {
        return l.find(lines.full_host) != std::string::npos;
      });
  s += host_cut
           ? "<g><title>rank 0 on " + escaped(lines.full_host) + "</title>\n" + heading + "</g>\n"
           : heading;
  y -= 2;
  for (const std::string& l : lines.sub) {
    s += text(margin, y, l, "class=\"sub\"");
    y += 18;
  }
  return s;
}

// The workload's title and its figures, wrapped.
std::string title_and_facts(const ChartPanel& p, const PanelFrame& f) {
  std::string s = text(margin, f.top + 22, p.title, "class=\"title\"");
  double y = f.top + 42;
  for (const std::string& l : f.facts) {
    s += text(margin, y, l, "class=\"facts\"");
    y += 16;
  }
  if (p.mode == ChartMode::no_workers)
    s += text(margin, y + 6, "the file has no line per worker here: the mean and the overall only",
              "class=\"note\"");
  for (const std::string& l : f.above) {
    s += text(margin, y, l, "class=\"above\"");
    y += 15;
  }
  return s;
}

// The grid with its ticks, the two axes and the unit.
std::string axes(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  for (double v = 0; v <= p.axis.top + p.axis.step / 2; v += p.axis.step) {
    const double y = f.y_of(v);
    s += line(plot_left, y, plot_right, y, "class=\"grid\"");
    s += text(plot_left - 8, y + 4, six_digits(v), "class=\"tick\" text-anchor=\"end\"");
  }
  s += line(plot_left, f.plot_top, plot_left, f.plot_bottom, "class=\"axis\"");
  s += line(plot_left, f.plot_bottom, plot_right, f.plot_bottom, "class=\"axis\"");
  const double middle = f.plot_top + plot_height / 2;
  s += "<text class=\"unit\" transform=\"translate(" + n(plot_left - 62) + " " + n(middle) +
       ") rotate(-90)\" text-anchor=\"middle\">" + escaped(p.printed_unit) + "</text>\n";
  return s;
}

// A mark at the top of the plot for a value above the axis.
std::string beyond_mark(double x, const PanelFrame& f) {
  return "<polygon class=\"beyond\" points=\"" + n(x - 4) + "," + n(f.plot_top - 1) + " " +
         n(x + 4) + "," + n(f.plot_top - 1) + " " + n(x) + "," + n(f.plot_top - 8) + "\"/>\n";
}

// A value on a white ground above its bar, or white inside it on a patch of the bar's colour
// that covers the lines there: across when it fits the slot, else upright; none where neither
// fits (the bar's tooltip still tells it).
std::string bar_value(const std::string& s, bool flagged, double cx, double bar, double y,
                      const PanelFrame& f) {
  const double w = text_width(s, value_size), h = value_size;
  const double above = y - f.plot_top, inside = f.plot_bottom - y;
  const std::string across = "text-anchor=\"middle\"", patch = flagged ? "patch-flagged" : "patch";
  if (f.values_across && above >= h + 6)
    return rect("backing", cx - w / 2 - 1, y - 4 - 0.8 * h - 1, w + 2, h + 2) + "/>\n" +
           text(cx, y - 4, s, "class=\"value\" " + across);
  if (f.values_across && w + 4 <= bar && inside >= h + 6)
    return rect(patch, cx - w / 2 - 1, y + 0.2 * h + 1, w + 2, h + 2) + "/>\n" +
           text(cx, y + h + 2, s, "class=\"value-inside\" " + across);
  const std::string at = " transform=\"translate(" + n(cx + 0.35 * h) + " ";
  if (1.2 * h <= bar && inside >= w + 8)
    return rect(patch, cx - 0.45 * h - 1, y + 3, h + 2, w + 2) + "/>\n" +
           "<text class=\"value-inside\" text-anchor=\"end\"" + at + n(y + 4) + ") rotate(-90)\">" +
           escaped(s) + "</text>\n";
  if (above >= w + 8)
    return rect("backing", cx - 0.45 * h - 1, y - 5 - w, h + 2, w + 2) + "/>\n" +
           "<text class=\"value\"" + at + n(y - 4) + ") rotate(-90)\">" + escaped(s) + "</text>\n";
  return "";
}

// Where worker i's bar stands: its width, its middle and its top (the plot's bottom for a rate
// that is not finite); the same for the bar and for its labels.
struct BarPlace {
  double width, middle, top;
};

BarPlace bar_place(const ChartPanel& p, const PanelFrame& f, std::size_t i) {
  const double rate = p.workers[i].rate;
  return {std::min(f.slot * 0.7, 90.0), slot_middle(i, p.workers.size()),
          std::isfinite(rate) ? f.y_of(rate) : f.plot_bottom};
}

// A bar per worker, red when its host is flagged, the fastest cut at the top with a mark.
std::string bars(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  for (std::size_t i = 0; i < p.workers.size(); ++i) {
    const ChartWorker& worker = p.workers[i];
    const auto [bar, cx, y] = bar_place(p, f, i);
    s += rect(worker.flagged ? "bar-flagged" : "bar", cx - bar / 2, y, bar, f.plot_bottom - y) +
         "><title>" +
         escaped("rank " + std::to_string(worker.rank) + " @" + worker.host + ": " +
                 worker.printed + " " + p.printed_unit) +
         "</title></rect>\n";
    if (std::isfinite(worker.rate) && worker.rate > p.axis.top) s += beyond_mark(cx, f);
  }
  return s;
}

// The bars' values and names, drawn over the lines.
std::string bar_labels(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  for (std::size_t i = 0; i < p.workers.size(); ++i) {
    const ChartWorker& worker = p.workers[i];
    const auto [bar, cx, y] = bar_place(p, f, i);
    s += bar_value(worker.printed, worker.flagged, cx, bar, y, f);
    s += name_label(cx, f.plot_bottom, f.slot,
                    std::to_string(worker.rank) + " @" + as_utf8(worker.host), f.names[i],
                    worker.flagged ? "flagged-label" : "label");
  }
  return s;
}

// A mark per host: its ranks' minimum to maximum, the median as a dot, each host named.
std::string host_marks(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  for (std::size_t i = 0; i < p.hosts.size(); ++i) {
    const ChartHostMark& m = p.hosts[i];
    const double cx = slot_middle(i, p.hosts.size());
    const std::string flagged = m.flagged ? "-flagged" : "";
    s += line(cx, f.y_of(m.min), cx, f.y_of(m.max), "class=\"range" + flagged + "\"");
    s += "<circle class=\"host" + flagged + "\" cx=\"" + n(cx) + "\" cy=\"" + n(f.y_of(m.median)) +
         "\" r=\"3\"><title>" +
         escaped(m.host + ": " + std::to_string(m.ranks) + " ranks, min " + six_digits(m.min) +
                 ", median " + six_digits(m.median) + ", max " + six_digits(m.max)) +
         "</title></circle>\n";
    if (m.max > p.axis.top) s += beyond_mark(cx, f);
    s += name_label(cx, f.plot_bottom, f.slot, as_utf8(m.host), f.names[i],
                    m.flagged ? "flagged-label" : "label");
  }
  return s;
}

// The flagged hosts of a distribution named in the plot at their place, a line each from the
// top down, with a leader to their median, on a ground that veils the lines and lets the band
// show through.
std::string callouts(const ChartPanel& p, const PanelFrame& f) {
  std::string s;
  std::size_t named = 0, flagged = 0;
  for (std::size_t i = 0; i < p.hosts.size(); ++i) {
    const ChartHostMark& m = p.hosts[i];
    if (!m.flagged) continue;
    const double x = slot_middle(i, p.hosts.size()), cy = f.y_of(m.median);
    s += "<circle class=\"host-flagged\" cx=\"" + n(x) + "\" cy=\"" + n(cy) + "\" r=\"3\"/>\n";
    if (flagged++ >= most_callouts) continue;
    const double y = f.plot_top + 14 + 15 * static_cast<double>(named++);
    const std::string shown =
        shortened_in_the_middle(as_utf8(m.host), longest_listed) + " " + six_digits(m.median);
    const bool right = x + 10 + text_width(shown, small_size, true) <= plot_right;
    s += line(x, cy, right ? x + 8 : x - 8, y - 4, "class=\"leader\"");
    const double w = text_width(shown, small_size, true), left = right ? x + 10 : x - 10 - w;
    s += rect("callout-ground", left - 1, y - 0.8 * small_size - 1, w + 2, small_size + 2) + "/>\n";
    s += titled(
        as_utf8(m.host), shown,
        text(right ? x + 10 : x - 10, y, shown,
             std::string("class=\"flagged-label\"") + (right ? "" : " text-anchor=\"end\"")));
  }
  if (flagged > most_callouts)
    s += text(plot_left + 10, f.plot_top + 14 + 15 * static_cast<double>(named),
              "and " + std::to_string(flagged - most_callouts) + " more flagged hosts",
              "class=\"flagged-label\"");
  return s;
}

// The hosts in the model's order (by median): the medians as a curve in a band from the
// minimum to the maximum, five medians named along the bottom.
std::string distribution(const ChartPanel& p, const PanelFrame& f) {
  const std::vector<ChartHostMark>& hosts = p.hosts;
  // The band runs along the maxima and back along the minima.
  std::string band_top, band_bottom, curve, marks;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const double x = slot_middle(i, hosts.size());
    band_top += n(x) + "," + n(f.y_of(hosts[i].max)) + " ";
    curve += n(x) + "," + n(f.y_of(hosts[i].median)) + " ";
    if (hosts[i].max > p.axis.top) marks += beyond_mark(x, f);
  }
  for (std::size_t i = hosts.size(); i-- > 0;)
    band_bottom += n(slot_middle(i, hosts.size())) + "," + n(f.y_of(hosts[i].min)) + " ";
  std::string s = "<polygon class=\"band\" points=\"" + band_top + band_bottom + "\"/>\n";
  s += "<polyline class=\"curve\" points=\"" + curve + "\"/>\n" + marks;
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

// What the horizontal axis holds in the panel's mode.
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

// Rank 0's single phase and the mean across the plot, labelled at their right ends, the labels
// kept apart and inside the plot's height when the lines are close or at its top. A line above
// the axis is drawn at its top: its label says so with a ▲ and its value on a second line, so
// that it never reads as the axis's top value.
std::string rate_lines(const ChartPanel& p, const PanelFrame& f) {
  struct Rate {
    double y, label_y;
    const char* css;
    std::vector<std::string> label;
  };
  std::vector<Rate> rates;
  const auto add = [&](const ChartRate& rate, const char* css, const char* name) {
    Rate r{.y = f.y_of(rate.value), .label_y = 0, .css = css, .label = {name}};
    if (rate.value > p.axis.top) r.label.push_back("\u25B2 " + six_digits(rate.value));
    rates.push_back(std::move(r));
  };
  if (p.single_phase) add(*p.single_phase, "single", "rank 0's single phase");
  if (p.mean) add(*p.mean, "mean", "mean per worker");
  std::sort(rates.begin(), rates.end(), [](const Rate& a, const Rate& b) { return a.y < b.y; });
  // Down from the top 14 pixels a line apart, then up from the bottom so that none is below the
  // plot.
  constexpr double leading = 14;
  const auto extra = [](const Rate& r) {
    return leading * static_cast<double>(r.label.size() - 1);
  };
  double lowest = f.plot_top - 4;
  for (Rate& r : rates) {
    r.label_y = std::max(r.y + 4, lowest + leading);
    lowest = r.label_y + extra(r);
  }
  double highest = f.plot_bottom + 4 + leading;
  for (auto r = rates.rbegin(); r != rates.rend(); ++r)
    highest = r->label_y = std::min(r->label_y + extra(*r), highest - leading) - extra(*r);
  std::string s;
  for (const Rate& r : rates) {
    s += line(plot_left, r.y, plot_right, r.y, "class=\"" + std::string(r.css) + "\"");
    for (std::size_t i = 0; i < r.label.size(); ++i)
      s += text(plot_right + 6, r.label_y + leading * static_cast<double>(i), r.label[i],
                "class=\"" + std::string(r.css) + "-label\"");
  }
  return s;
}

// The slowest workers by name, wrapped, under the axis title.
std::string outliers(const PanelFrame& f) {
  std::string s;
  double y = f.axis_title_y + 18;
  for (const std::string& l : f.outliers) {
    s += text(margin, y, l, "class=\"outliers\"");
    y += 14;
  }
  return s;
}

std::string panel(const ChartPanel& p, const PanelFrame& f) {
  std::string s = "<g class=\"panel\">\n" + title_and_facts(p, f);
  if (p.mode == ChartMode::no_workers) return s + "</g>\n";
  s += axes(p, f);
  if (p.mode == ChartMode::bars) s += bars(p, f);
  if (p.mode == ChartMode::host_marks) s += host_marks(p, f);
  if (p.mode == ChartMode::distribution) s += distribution(p, f);
  s += rate_lines(p, f);
  // Drawn over the lines.
  if (p.mode == ChartMode::bars) s += bar_labels(p, f);
  if (p.mode == ChartMode::distribution) s += callouts(p, f);
  s += text((plot_left + plot_right) / 2, f.axis_title_y, axis_title(p),
            "class=\"axis-title\" text-anchor=\"middle\"");
  return s + outliers(f) + "</g>\n";
}

}  // namespace

}  // namespace benchreport

namespace benchreport {

std::string render_svg(const ChartModel& model) {
  const HeaderLines lines(model);
  std::string panels;
  double top = lines.bottom;
  for (const ChartPanel& p : model.panels) {
    const PanelFrame f(p, top);
    panels += panel(p, f);
    top = f.bottom;
  }
  return header(model, lines, top + 8) + panels + "</svg>\n";
}

}  // namespace benchreport
