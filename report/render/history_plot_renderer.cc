#include "history_plot_renderer.h"

#include <algorithm>
#include <cmath>

#include "html_text.h"
#include "number_text.h"
#include "run_groups.h"
#include "svg_text.h"

namespace benchreport {

namespace {

// Above the plot: its name (12 px bold) and its unit (10 px), then the changes' labels.
constexpr double width = 640, height = 232, left = 70, right = 20, top = 48, bottom = 36;
constexpr double text_left = 8;

struct Frame {
  std::size_t runs;
  double top_value;
  double x(std::size_t i) const {
    return runs < 2 ? left + (width - left - right) / 2
                    : left + (width - left - right) * static_cast<double>(i) /
                                 static_cast<double>(runs - 1);
  }
  double y(double v) const { return height - bottom - (height - top - bottom) * v / top_value; }
};

std::string n(double v) { return coordinate(v); }

std::string axes(const PlotSeries& s, const Frame& f) {
  std::string out = "<line class=\"h-axis\" x1=\"" + n(left) + "\" y1=\"" + n(f.y(0)) + "\" x2=\"" +
                    n(width - right) + "\" y2=\"" + n(f.y(0)) + "\"/>";
  for (double v : {0.0, f.top_value / 2, f.top_value})
    out += "<text class=\"h-tick\" x=\"" + n(left - 6) + "\" y=\"" + n(f.y(v) + 4) +
           "\" text-anchor=\"end\">" + six_digits(v / s.printed_scale) + "</text>";
  if (!s.times.empty())
    out += "<text class=\"h-tick\" x=\"" + n(left) + "\" y=\"" + n(height - 12) + "\">" +
           html_escaped(s.times.front()) + "</text><text class=\"h-tick\" x=\"" + n(width - right) +
           "\" y=\"" + n(height - 12) + "\" text-anchor=\"end\">" + html_escaped(s.times.back()) +
           "</text>";
  return out;
}

std::string points(const PlotSeries& s, const Frame& f) {
  std::string line, dots;
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    if (!std::isfinite(s.values[i])) continue;
    const std::string xy = n(f.x(i)) + "," + n(f.y(s.values[i]));
    line += (line.empty() ? "" : " ") + xy;
    dots += "<circle class=\"h-run\" cx=\"" + n(f.x(i)) + "\" cy=\"" + n(f.y(s.values[i])) +
            "\" r=\"3\" data-value=\"" + data_number(s.values[i]) + "\"><title>" +
            (i < s.times.size() ? html_escaped(s.times[i]) + ": " : "") +
            six_digits(s.values[i] / s.printed_scale) + " " + html_escaped(s.printed_unit) +
            "</title></circle>";
  }
  return "<polyline class=\"h-line\" points=\"" + line + "\"/>" + dots;
}

std::string changes(const PlotSeries& s, const Frame& f) {
  std::string out;
  for (const PlotChange& c : s.changes) {
    if (c.index >= s.values.size()) continue;
    const double x = c.index == 0 ? f.x(0) : (f.x(c.index - 1) + f.x(c.index)) / 2;
    // Built by appending: g++ 12 warns wrongly (-Wrestrict) on "+" + std::string.
    std::string label(c.relative >= 0 ? "+" : "");
    label += six_digits(100 * c.relative) + " % (p " + six_digits(c.p) + ")";
    out += "<g class=\"h-change\" data-index=\"" + std::to_string(c.index) + "\" data-relative=\"" +
           data_number(c.relative) + "\" data-p=\"" + data_number(c.p) + "\"><title>" +
           html_escaped(label) + "</title><line x1=\"" + n(x) + "\" y1=\"" + n(top - 8) +
           "\" x2=\"" + n(x) + "\" y2=\"" + n(f.y(0)) + "\"/><text x=\"" + n(x + 4) + "\" y=\"" +
           n(top - 12) + "\">" + html_escaped(label) + "</text></g>";
  }
  return out;
}

}  // namespace

std::vector<PlotSeries> history_plots(const History& history) {
  std::vector<PlotSeries> plots;
  for (const HistoryGroup& g : history.groups)
    for (const HistoryWorkload& w : g.workloads)
      for (const HistorySeries& series : w.series) {
        PlotSeries p{.group = group_name(g.program, g.version, g.ranks) + build_suffix(g.build),
                     .title = w.title + " " + series.name,
                     .printed_unit = w.printed_unit,
                     .printed_scale = w.printed_scale,
                     .times = {},
                     .values = {},
                     .changes = {}};
        for (std::size_t i = 0; i < w.runs.size(); ++i) {
          p.times.push_back(w.runs[i].start_time);
          const std::optional<double> v =
              i < series.values.size() ? series.values[i] : std::nullopt;
          p.values.push_back(v ? *v : std::nan(""));
        }
        for (const HistoryChange& c : series.changes)
          p.changes.push_back({c.first_after, c.relative_change, c.p_value});
        plots.push_back(std::move(p));
      }
  return plots;
}

std::string render_history_plot(const PlotSeries& s) {
  double highest = 0;
  for (double v : s.values)
    if (std::isfinite(v)) highest = std::max(highest, v);
  const Frame f{s.values.size(), highest > 0 ? highest * 1.1 : 1};
  const std::string name = s.group + ": " + s.title + " over " + runs_text(s.values.size()) + " (" +
                           s.printed_unit + ")";
  std::string out = "<svg class=\"history\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    n(width) + "\" height=\"" + n(height) + "\" viewBox=\"0 0 " + n(width) + " " +
                    n(height) + "\" role=\"img\"><title>" + html_escaped(name) + "</title>";
  // The page heads each group's plots with its name; the plot shows the rest, to its width.
  const double room = width - text_left - right;
  const auto fitting = [room](const std::string& text, double size, double em) {
    return shortened_in_the_middle(text, static_cast<std::size_t>(room / (size * em)));
  };
  out += "<text class=\"h-name\" x=\"" + n(text_left) + "\" y=\"16\">" +
         html_escaped(fitting(s.title + " over " + runs_text(s.values.size()), 12, bold_em)) +
         "</text><text class=\"h-tick\" x=\"" + n(text_left) + "\" y=\"30\">" +
         html_escaped(fitting(s.printed_unit, 10, regular_em)) + "</text>";
  if (highest == 0 &&
      std::none_of(s.values.begin(), s.values.end(), [](double v) { return std::isfinite(v); }))
    return out + "<text x=\"" + n(left) + "\" y=\"" + n(height / 2) +
           "\">no finite value</text></svg>\n";
  return out + axes(s, f) + points(s, f) + changes(s, f) + "</svg>\n";
}

}  // namespace benchreport
