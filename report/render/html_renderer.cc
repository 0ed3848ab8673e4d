#include "html_renderer.h"

#include <cmath>
#include <string>
#include <string_view>

#include "heat_map_renderer.h"
#include "history_plot_renderer.h"
#include "html_text.h"
#include "number_text.h"
#include "run_groups.h"
#include "sha256.h"
#include "svg_renderer.h"

namespace benchreport {

namespace {

// Class names start with a prefix of their section: the charts' own style sheet names .title,
// .note and others, and inline SVG shares the page's styles.
constexpr const char* style = R"(<style>
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:1.5em auto;padding:0 1em;color:#111}
h1{font-size:1.5em}h2{font-size:1.25em;border-bottom:1px solid #ccc;margin-top:2em}h3{font-size:1.05em}
table{border-collapse:collapse;margin:.5em 0}th,td{padding:2px 6px;text-align:left;border-bottom:1px solid #e5e5e5}
td.num{text-align:right;font-variant-numeric:tabular-nums}caption{text-align:left;font-weight:bold;padding:.3em 0}
.pg-runs td{overflow-wrap:anywhere;font-size:.9em}.pg-runs td:first-child{min-width:9em}
figure{margin:1em 0}figure svg{max-width:100%;height:auto}figcaption{font-size:.85em;color:#444}
.pg-flow{display:flex;flex-wrap:wrap;align-items:flex-start;gap:0 2em}.pg-flow>figure{max-width:100%}
.ov li{margin:.2em 0}.ov-flagged,.ov-lower{color:#8a1c00}.ov-unjudged{color:#6b4d00}.ov-well{color:#1f5e1f}
table.heat{font-size:11px;line-height:1.1}table.heat td{text-align:center;width:6.5em;padding:1px 4px;border:1px solid #fff}
table.heat th[scope=col]{width:6.5em;vertical-align:bottom;font-size:10px}
table.heat th[scope=row]{font-weight:normal;max-width:22em;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
table.heat tr.flagged th[scope=row]{outline:2px solid #d40000;outline-offset:-2px;font-weight:bold}
table.heat td.flagged{outline:3px solid #d40000;outline-offset:-3px}
table.heat td.wrong{outline:3px dashed #d40000;outline-offset:-3px;font-weight:bold}table.heat td.wrong::after{content:" \2717"}
.hm-legend{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.2em 1em;font-size:.85em}
.hm-swatch{display:inline-block;width:1.4em;height:1em;margin-right:.3em;vertical-align:middle;border:1px solid #999}
.hm-sort button[aria-pressed=true]{font-weight:bold}
.cmp-a_better{color:#8a1c00}.cmp-b_better{color:#00418a}
svg.history{max-width:100%;height:auto}.h-line{fill:none;stroke:#1f3a6e;stroke-width:1.5}.h-run{fill:#1f3a6e}
.h-axis{stroke:#222}.h-tick{font-size:10px;fill:#333}.h-name{font-size:12px;font-weight:bold}
.h-change line{stroke:#b35900;stroke-width:1.5;stroke-dasharray:5 3}.h-change text{font-size:10px;fill:#b35900}
)"
                              "HEAT_STEPS"
                              R"(
@page{size:A4;margin:12mm}
@media print{body{max-width:none;margin:0;padding:0;font-size:9pt}.hm-sort{display:none}
figure,tr,svg{break-inside:avoid}.pg-flow{display:block}h2,h3{break-after:avoid}table.heat{font-size:7pt}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}
</style>
)";

// Sorts the rows of every heat map of all hosts naturally or by their worst cell, a worst that is
// not a number last; at load as ?sort= says. The worst hosts' tables stay worst first.
constexpr std::string_view script_text = R"(
(function(){
function worst(r){var v=parseFloat(r.dataset.worst);return isNaN(v)?Infinity:v;}
function sortAll(how){
document.querySelectorAll('table.heat.hm-all').forEach(function(t){
var b=t.tBodies[0],rows=Array.prototype.slice.call(b.rows);
rows.sort(function(x,y){var d=how==='median'?worst(x)-worst(y):0;return d||x.dataset.order-y.dataset.order;});
rows.forEach(function(r){b.appendChild(r);});t.dataset.sorted=how;});
document.querySelectorAll('button[data-sort]').forEach(function(b){b.setAttribute('aria-pressed',String(b.dataset.sort===how));});}
document.querySelectorAll('button[data-sort]').forEach(function(b){b.addEventListener('click',function(){sortAll(b.dataset.sort);});});
if(new URLSearchParams(location.search).get('sort')==='median')sortAll('median');
})();
)";

// The digest of the script as the policy names it, "sha256-<base64>": the browser runs that
// script and no other, so neither an injected <script> nor an event handler in the page runs.
std::string script_source() {
  const std::string hex = sha256_hex(script_text);
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "'sha256-";
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto byte = [&](std::size_t at) {
      return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
    };
    const unsigned group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(i + k <= bytes.size() ? digits[(group >> (18 - 6 * k)) & 63] : '=');
  }
  return out + "'";
}

std::string styles() {
  std::string steps;
  for (std::size_t i = 0; i < heat_scale.size(); ++i)
    steps += ".hm-" + std::to_string(i) + "{background:" + heat_scale[i].colour +
             ";color:" + heat_scale[i].text + "}";
  std::string s = style;
  s.replace(s.find("HEAT_STEPS"), 10, steps + "td.hm-none{background:#f4f4f4}");
  return s;
}

// The chart's SVG inline, with a <title> of its run: no XML declaration in HTML.
std::string inline_chart(const PageRun& run) {
  std::string svg = render_svg(run.chart);
  if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
  const std::size_t open = svg.find('>');
  svg.insert(open + 1, "<title>Chart of " + html_escaped(run.path) + "</title>");
  svg.insert(4, " role=\"img\"");
  return "<figure class=\"pg-chart\">" + svg + "<figcaption>" + html_escaped(run.path) +
         "</figcaption></figure>\n";
}

std::string optional_cell(const std::optional<std::string>& s) {
  return "<td>" + (s ? html_escaped(*s) : std::string("<i>no record</i>")) + "</td>";
}

std::string group_section(const PageGroup& g) {
  std::string s = "<section class=\"pg-group\"><h2>" + html_escaped(g.name) + "</h2>\n" +
                  "<table class=\"pg-runs\"><caption>" + runs_text(g.runs.size()) +
                  "</caption><thead><tr>" +
                  "<th scope=\"col\">file</th><th scope=\"col\">start</th><th scope=\"col\">rank 0 "
                  "on</th><th scope=\"col\">MPI library</th><th scope=\"col\">CPU model</th>" +
                  "<th scope=\"col\">binding</th></tr></thead><tbody>\n";
  for (const PageRun& r : g.runs)
    s += "<tr><td>" + html_escaped(r.path) + "</td><td>" + html_escaped(r.start) + "</td><td>" +
         html_escaped(r.host) + "</td>" + optional_cell(r.mpi_library) +
         optional_cell(r.cpu_model) + optional_cell(r.binding) + "</tr>\n";
  s += "</tbody></table>\n";
  s += "<div class=\"pg-flow\">\n";
  for (const PageRun& r : g.runs) s += inline_chart(r);
  return s + "</div>\n</section>\n";
}

std::string figure_cell(const char* key, double value, double scale) {
  return "<td class=\"num\" data-" + std::string(key) + "=\"" + data_number(value) + "\">" +
         six_digits(value / scale) + "</td>";
}

std::string summary_table(const GroupSummary& g, const WorkloadSummary& w) {
  std::string s = "<table class=\"sum\" data-group=\"" +
                  html_escaped(g.program + " " + g.version + " " + std::to_string(g.ranks) +
                               build_suffix(g.build)) +
                  "\" data-title=\"" + html_escaped(w.title) + "\"><caption>" +
                  html_escaped(w.title) + " (" + html_escaped(w.printed_unit) +
                  ")</caption><thead><tr><th scope=\"col\">series</th><th scope=\"col\">min</th>"
                  "<th scope=\"col\">median</th><th scope=\"col\">max</th><th "
                  "scope=\"col\">runs</th></tr></thead><tbody>\n";
  for (const SeriesSummary& r : w.series) {
    s += "<tr data-name=\"" + html_escaped(r.name) + "\"><th scope=\"row\">" +
         html_escaped(r.name) + "</th>";
    if (r.finite)
      s += figure_cell("min", r.finite->min, w.printed_scale) +
           figure_cell("median", r.finite->median, w.printed_scale) +
           figure_cell("max", r.finite->max, w.printed_scale);
    else
      s += "<td colspan=\"3\">no finite value</td>";
    s +=
        "<td class=\"num\" data-runs=\"" + std::to_string(r.runs) + "\">" + std::to_string(r.runs) +
        (r.not_finite ? " (" + std::to_string(r.not_finite) + " not finite)" : "") + "</td></tr>\n";
  }
  return s + "</tbody></table>\n";
}

std::string summary_section(const std::vector<GroupSummary>& summary) {
  std::string s = "<section id=\"summary\"><h2>Summary</h2>\n";
  for (const GroupSummary& g : summary) {
    s += "<h3>" +
         html_escaped(group_name(g.program, g.version, g.ranks) + build_suffix(g.build) + ", " +
                      runs_text(g.runs)) +
         "</h3>\n";
    s += "<div class=\"pg-flow\">\n";
    for (const WorkloadSummary& w : g.workloads) s += summary_table(g, w);
    s += "</div>\n";
  }
  return s + "</section>\n";
}

std::string hosts_section(const HostHealth& health) {
  std::string s = "<section id=\"hosts\"><h2>Hosts</h2>\n<p>Below " +
                  six_digits(100 * health.options.threshold) +
                  " % of its runs' median worker a host is flagged, outlined in red.</p>\n";
  for (const ProgramHosts& p : health.programs) s += render_heat_map(p);
  return s + "</section>\n";
}

std::string row_cells(const ComparisonRow& r, double scale) {
  std::string s = figure_cell("median_a", r.median_a, scale) +
                  figure_cell("median_b", r.median_b, scale) + "<td class=\"num\" data-ratio=\"" +
                  data_number(r.ratio) + "\">" + six_digits(r.ratio) + "</td>";
  if (!r.test) return s + "<td></td><td></td><td></td>";
  const RankSumTest& t = *r.test;
  if (t.ratio_low && t.ratio_high)
    s += "<td class=\"num\" data-ratio_low=\"" + data_number(*t.ratio_low) +
         "\" data-ratio_high=\"" + data_number(*t.ratio_high) + "\">" + six_digits(*t.ratio_low) +
         " to " + six_digits(*t.ratio_high) + "</td>";
  else
    s += "<td>no interval</td>";
  const std::string verdict(verdict_text(r.test->verdict));
  const char* kind = r.test->verdict == Verdict::a_better   ? "a_better"
                     : r.test->verdict == Verdict::b_better ? "b_better"
                                                            : "none";
  return s + "<td class=\"num\" data-p=\"" + data_number(r.test->adjusted_p) + "\">" +
         six_digits(r.test->adjusted_p) + "</td><td class=\"cmp-" + kind + "\" data-verdict=\"" +
         html_escaped(verdict) + "\">" + html_escaped(verdict) + "</td>";
}

// "B, C": the sides compared against the first; "B or C" as the overview's subject.
std::string later_sides(const Comparison& c, const char* between = ", ") {
  std::string s;
  for (std::size_t i = 1; i < c.sides.size(); ++i) s += (i > 1 ? between : "") + c.sides[i];
  return s;
}

// With more than two sides, a pair's geometric mean of its ratio estimates.
std::string mean_paragraph(const ComparedGroups& p, const Comparison& c) {
  const SideNames n = c.names_of(p);
  return "<p class=\"cmp-mean\" data-a=\"" + html_escaped(n.a) + "\" data-b=\"" +
         html_escaped(n.b) + "\" data-program=\"" + html_escaped(p.program) + "\" data-ratio=\"" +
         (p.mean_workloads ? data_number(p.geometric_mean) : std::string()) + "\">" +
         html_escaped(p.program + ", geometric mean of " + n.b + "/" + n.a + " over " +
                      std::to_string(p.mean_workloads) + " workloads (" + p.mean_series + "): " +
                      (p.mean_workloads ? six_digits(p.geometric_mean) : std::string("-"))) +
         "</p>\n";
}

std::string comparison_section(const Comparison& c) {
  std::string s = "<section id=\"comparison\"><h2>" + html_escaped(later_sides(c)) + " against " +
                  html_escaped(c.names.a) +
                  "</h2>\n<p>Mann-Whitney U tests, p adjusted by Holm over each program's "
                  "tests; B/A's 95 % interval is distribution-free.</p>\n<div class=\"pg-flow\">\n";
  for (const ComparedGroups& p : c.pairs) {
    const SideNames n = c.names_of(p);
    const std::string sides = c.many_sides() ? " data-a=\"" + html_escaped(n.a) + "\" data-b=\"" +
                                                   html_escaped(n.b) + "\""
                                             : "";
    for (const ComparedWorkload& w : p.workloads) {
      s += "<table class=\"cmp\" data-program=\"" + html_escaped(p.program) + "\" data-ranks_a=\"" +
           std::to_string(p.ranks_a) + "\" data-ranks_b=\"" + std::to_string(p.ranks_b) +
           "\" data-title=\"" + html_escaped(w.title) + "\"" + sides + "><caption>" +
           html_escaped((c.many_sides() ? n.b + " against " + n.a + ", " : std::string()) +
                        p.program + ", " + std::to_string(p.ranks_a) + " against " +
                        std::to_string(p.ranks_b) + " ranks: " + w.title + " (" + w.printed_unit +
                        ")") +
           "</caption><thead><tr><th scope=\"col\">series</th><th scope=\"col\">median A</th>"
           "<th scope=\"col\">median B</th><th scope=\"col\">B/A</th>"
           "<th scope=\"col\">B/A, 95 %</th><th scope=\"col\">p</th>"
           "<th scope=\"col\">verdict</th></tr></thead><tbody>\n";
      for (const ComparisonRow& r : w.rows)
        s += "<tr data-name=\"" + html_escaped(r.series) + "\"><th scope=\"row\">" +
             html_escaped(r.series) + "</th>" + row_cells(r, w.printed_scale) + "</tr>\n";
      s += "</tbody></table>\n";
    }
    if (c.many_sides()) s += mean_paragraph(p, c);
  }
  return s + "</div>\n</section>\n";
}

std::string history_section(const History& history) {
  std::string s = "<section id=\"history\"><h2>History</h2>\n";
  std::string group;
  bool open = false;
  for (const PlotSeries& h : history_plots(history)) {
    if (!open || h.group != group) {
      s += std::string(open ? "</div>\n" : "") + "<h3>" + html_escaped(group = h.group) +
           "</h3>\n<div class=\"pg-flow\">\n";
      open = true;
    }
    s += "<figure class=\"pg-history\">" + render_history_plot(h) + "</figure>\n";
  }
  return s + (open ? "</div>\n" : "") + "</section>\n";
}

// At most this many hosts or rows named in a line of the overview; the rest counted.
constexpr std::size_t most_named = 10;

// Names, most_named at most, then how many more.
std::string named_list(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size() && i < most_named; ++i)
    s += (i ? ", " : "") + html_escaped(names[i]);
  if (names.size() > most_named) s += " and " + std::to_string(names.size() - most_named) + " more";
  return s;
}

std::string row_name(const OverviewRow& r) {
  return html_escaped(r.pair + ", " + r.workload + " " + r.series);
}

// Rows of the comparison as a list under their line, most_named at most.
std::string row_list(const std::vector<OverviewRow>& rows, const SideNames& names,
                     bool with_ratio) {
  std::string s = "<ul>";
  for (std::size_t i = 0; i < rows.size() && i < most_named; ++i) {
    const OverviewRow& r = rows[i];
    s += "<li>" + row_name(r) + ": ";
    const std::string& b = r.b.empty() ? names.b : r.b;
    if (with_ratio)
      s += html_escaped(b + "/" + names.a) + " " + six_digits(r.ratio) + " (" +
           (r.ratio >= 1 ? "+" : "") + six_digits(100 * (r.ratio - 1)) + " %)";
    else if (r.verdict == Verdict::too_few_runs)
      s += "too few runs to decide (" + std::to_string(r.finite_a) + " and " +
           std::to_string(r.finite_b) + " with a finite value)";
    else
      s += "no finite value on " + html_escaped(r.finite_a == 0 && r.finite_b == 0 ? "either side"
                                                : r.finite_a == 0                  ? names.a
                                                                                   : b);
    s += "</li>";
  }
  if (rows.size() > most_named)
    s += "<li>and " + std::to_string(rows.size() - most_named) + " more</li>";
  return s + "</ul>";
}

std::string tests_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " test" : " tests"); }

// The page's verdicts before its tables: the hosts flagged, the regressions, what could not be
// judged and why, or that all is well.
std::string overview_section(const ReportPage& page) {
  const PageOverview& o = page.overview;
  const SideNames names =
      !page.comparison ? SideNames{}
      : page.comparison->many_sides()
          ? SideNames{page.comparison->sides[0], later_sides(*page.comparison, " or ")}
          : page.comparison->names;
  const std::string threshold = six_digits(100 * page.hosts.options.threshold);
  std::string s = "<section id=\"overview\"><h2>Overview</h2>\n<ul class=\"ov\">\n";
  if (o.all_well())
    s +=
        "<li class=\"ov-well\">All is well: no host is flagged" +
        std::string(o.compared ? ", and " + html_escaped(names.b) + " is not significantly below " +
                                     html_escaped(names.a) + " in any of the " + tests_text(o.tests)
                               : "") +
        ".</li>\n";
  for (const auto& [program, hosts] : o.flagged)
    s += "<li class=\"ov-flagged\" data-program=\"" + html_escaped(program) + "\">" +
         html_escaped(program) + ": " + std::to_string(hosts.size()) +
         (hosts.size() == 1 ? " host" : " hosts") + " flagged, below " + threshold +
         " % of their runs' median worker: " + named_list(hosts) + "</li>\n";
  for (const UnjudgedHosts& h : o.hosts_unjudged)
    s += "<li class=\"ov-unjudged\" data-program=\"" + html_escaped(h.program) + "\">" +
         html_escaped(h.program) + ": its hosts are not judged, " +
         (h.no_host ? std::string("no run names a host")
                    : "too few runs (" + runs_text(h.runs) + ", at least " + runs_text(h.min_runs) +
                          " needed)") +
         "</li>\n";
  if (!o.lower.empty())
    s += "<li class=\"ov-lower\">" + html_escaped(names.b) + " is significantly below " +
         html_escaped(names.a) + " (after Holm) in " + std::to_string(o.lower.size()) + " of " +
         tests_text(o.tests) + ":" + row_list(o.lower, names, true) + "</li>\n";
  else if (o.compared && !o.all_well() && o.tests > o.unjudged.size())
    s += "<li class=\"ov-not-lower\">" + html_escaped(names.b) + " is not significantly below " +
         html_escaped(names.a) + " in any of the " + tests_text(o.tests - o.unjudged.size()) +
         " judged.</li>\n";
  if (!o.higher.empty())
    s += "<li class=\"ov-higher\">" + html_escaped(names.b) + " is significantly above " +
         html_escaped(names.a) + " in " + std::to_string(o.higher.size()) + " of " +
         tests_text(o.tests) + ":" + row_list(o.higher, names, true) + "</li>\n";
  if (!o.unjudged.empty())
    s += "<li class=\"ov-unjudged\">Not judged, " + std::to_string(o.unjudged.size()) + " of " +
         tests_text(o.tests) + ":" + row_list(o.unjudged, names, false) + "</li>\n";
  return s + "</ul>\n</section>\n";
}

// The groups' names, "membench 2022.02.17 with 16 ranks; ...".
std::string page_name(const ReportPage& page) {
  std::string name;
  for (const PageGroup& g : page.groups) name += (name.empty() ? "" : "; ") + g.name;
  return name.empty() ? "no runs" : name;
}

}  // namespace

std::string render_html(const ReportPage& page) {
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'; script-src " +
      script_source() +
      "; img-src data:; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>benchreport: " +
      html_escaped(page_name(page)) + "</title>\n" + styles() +
      "</head><body>\n<h1>Benchmark report</h1>\n";
  s += overview_section(page) + summary_section(page.summary) + hosts_section(page.hosts);
  if (page.comparison) s += comparison_section(*page.comparison);
  if (page.history) s += history_section(*page.history);
  for (const PageGroup& g : page.groups) s += group_section(g);
  return s + "<script>" + std::string(script_text) + "</script>\n</body></html>\n";
}

}  // namespace benchreport
