#include "heat_map_renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "html_text.h"
#include "number_text.h"
#include "run_groups.h"

namespace benchreport {

// Steps of about 11 in CIE L*, from 14 to 91.
const std::array<HeatStep, 8> heat_scale = {{{0, "#00224e", "#fff"},
                                             {0.5, "#1f3a6e", "#fff"},
                                             {0.7, "#4a506b", "#fff"},
                                             {0.8, "#6b6c70", "#fff"},
                                             {0.9, "#8a8778", "#000"},
                                             {0.95, "#aea377", "#000"},
                                             {1, "#d4c36a", "#000"},
                                             {1.05, "#fee838", "#000"}}};

std::size_t heat_step(double relative) {
  std::size_t step = 0;
  while (step + 1 < heat_scale.size() && relative >= heat_scale[step + 1].from) ++step;
  return step;
}

namespace {

// Whether a per cent as shown reads on the same side of the threshold as the relative rate.
bool on_its_side(const std::string& percent, double relative, double threshold) {
  return (std::strtod(percent.c_str(), nullptr) / 100 < threshold) == (relative < threshold);
}

// The relative rate in whole per cent, with as many more digits as it takes to read on its side
// of the threshold: 89.6 % below 90 % is "89.6", never "90".
std::string cell_percent(double relative, double threshold) {
  char percent[64] = "";
  for (int decimals = 0; decimals <= 17; ++decimals) {
    std::snprintf(percent, sizeof percent, "%.*f", decimals, 100 * relative);
    if (!std::isfinite(relative) || on_its_side(percent, relative, threshold)) break;
  }
  return percent;
}

// The ranks of the host whose checks failed in the workload, as hosts names them: " 2, 5".
std::string wrong_ranks(const ProgramHosts& p, const std::string& host, const std::string& title) {
  std::string ranks;
  for (const WrongResult& w : p.wrong_results.wrong)
    if (w.host == host && w.workload == title) ranks.append(" ").append(std::to_string(w.rank));
  return ranks;
}

std::string cell(const HostRates* h, const std::string& host, const std::string& title,
                 double threshold, const std::string& wrong) {
  if (!h) return "<td class=\"hm-none\"></td>";
  const std::size_t step = heat_step(h->median);
  const std::string percent = cell_percent(h->median, threshold);
  std::string tooltip = six_digits(100 * h->median);
  if (std::isfinite(h->median) && !on_its_side(tooltip, h->median, threshold))
    tooltip = cell_percent(h->median, threshold);
  // A wrong result is marked apart from the rate: its rate may well be a plausible one.
  return "<td class=\"hm-" + std::to_string(step) + (h->flagged ? " flagged" : "") +
         (wrong.empty() ? "" : " wrong") + "\" data-median_relative_rate=\"" +
         data_number(h->median) + (wrong.empty() ? "" : "\" data-wrong_ranks=\"" + wrong.substr(1)) +
         "\" title=\"" + html_escaped(host) + ", " + html_escaped(title) + ": " + tooltip +
         " % of the median worker" + (h->flagged ? ", flagged" : "") +
         (wrong.empty() ? "" : ", wrong result in rank" + wrong) + "\">" + percent + "</td>";
}

std::string row_html(const HostAcross& row, std::size_t order, const ProgramHosts& p) {
  std::string s = "<tr class=\"hm-row" + std::string(row.flagged ? " flagged" : "") +
                  "\" data-host=\"" + html_escaped(row.host) + "\" data-order=\"" +
                  std::to_string(order) + "\" data-worst=\"" + data_number(row.worst) +
                  "\"><th scope=\"row\">" + html_escaped(row.host) + "</th>";
  for (std::size_t w = 0; w < row.workloads.size(); ++w)
    s += cell(row.workloads[w], row.host, p.workloads[w].title, p.workloads[w].threshold,
              wrong_ranks(p, row.host, p.workloads[w].title));
  return s + "</tr>\n";
}

// A table of the rows; `which` names it for the tests and the sorting script.
std::string table(const ProgramHosts& p, const std::vector<HostAcross>& rows,
                  const std::vector<std::size_t>& shown, const char* which) {
  std::string s = "<table class=\"heat " + std::string(which) + "\" data-program=\"" +
                  html_escaped(p.program) + "\"><thead><tr>" + "<th scope=\"col\">host</th>";
  for (const HostWorkload& w : p.workloads)
    s += "<th scope=\"col\" title=\"" + html_escaped(w.title) + "\">" + html_escaped(w.title) +
         "</th>";
  s += "</tr></thead><tbody>\n";
  for (std::size_t i : shown) s += row_html(rows[i], i, p);
  return s + "</tbody></table>\n";
}

std::string legend() {
  std::string s = "<ol class=\"hm-legend\" aria-label=\"colour scale\">";
  for (std::size_t i = 0; i < heat_scale.size(); ++i) {
    const std::string from = six_digits(100 * heat_scale[i].from);
    const std::string label = i + 1 < heat_scale.size()
                                  ? from + " to " + six_digits(100 * heat_scale[i + 1].from) + " %"
                                  : "from " + from + " %";
    s += "<li><span class=\"hm-swatch\" data-colour=\"" + std::string(heat_scale[i].colour) +
         "\" style=\"background:" + heat_scale[i].colour + "\"></span>" +
         (i == 0 ? "below " + six_digits(100 * heat_scale[1].from) + " %" : label) + "</li>";
  }
  return s + "</ol>\n";
}

// The ranks whose checks failed, as hosts names them; nothing when none did.
std::string wrong_list(const ProgramHosts& p) {
  if (p.wrong_results.wrong.empty()) return "";
  std::string s = "<p>Wrong results (" + std::to_string(p.wrong_results.wrong.size()) +
                  "), apart from the rates:</p><ul class=\"hm-wrong\">";
  for (const WrongResult& w : p.wrong_results.wrong)
    s += "<li>" + html_escaped(w.host) + ": wrong result in " + html_escaped(w.workload) +
         ", rank " + std::to_string(w.rank) + ", disagreeing with " +
         html_escaped(w.disagreed_with) + "</li>";
  return s + "</ul>\n";
}

std::string flagged_list(const ProgramHosts& p) {
  if (!p.judged) return "<p>Too few runs of " + html_escaped(p.program) + " to flag a host.</p>\n";
  if (p.flagged.empty()) return "<p class=\"hm-flagged-none\">No host is flagged.</p>\n";
  std::string s = "<p>Flagged hosts (" + std::to_string(p.flagged.size()) + ")";
  if (!p.slurm_hosts.empty())
    s += ", as a Slurm host list: <code class=\"slurm-hosts\">" + html_escaped(p.slurm_hosts) +
         "</code>";
  s += "</p>\n";
  if (p.not_plain_names.empty()) return s;
  s += "<p>Not plain host names, left out of the list:</p><ul class=\"not-plain\">";
  for (const std::string& name : p.not_plain_names) s += "<li>" + html_escaped(name) + "</li>";
  return s + "</ul>\n";
}

// The control that orders the table of all hosts, beside it: "by name" pressed, as the page
// opens; the page's script presses the other when it sorts.
constexpr const char* sort_control =
    "<p class=\"hm-sort\">Order: <button type=\"button\" data-sort=\"natural\" "
    "aria-pressed=\"true\">by name</button> <button type=\"button\" "
    "data-sort=\"median\" aria-pressed=\"false\">worst first</button></p>\n";

}  // namespace

std::string render_heat_map(const ProgramHosts& p) {
  const HostsAcross hosts = hosts_across(p);
  const std::vector<HostAcross>& rows = hosts.hosts;
  std::vector<std::size_t> natural(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) natural[i] = i;
  std::string s = "<section class=\"hm\"><h3>Hosts of " +
                  html_escaped(p.program + build_suffix(p.build)) + " (" +
                  std::to_string(rows.size()) + ", " + runs_text(p.runs) +
                  "): each host's median rate relative to its runs' median worker</h3>\n";
  if (rows.empty()) return s + "<p class=\"hm-no-host\">No run names a host.</p></section>\n";
  s += legend() + flagged_list(p) + wrong_list(p);
  if (rows.size() <= most_hosts_unfolded)
    return s + sort_control + table(p, rows, natural, "hm-all") + "</section>\n";
  std::vector<std::size_t> worst = hosts.worst_first;
  worst.resize(worst_hosts_shown);
  s += "<h4>The " + std::to_string(worst_hosts_shown) + " worst hosts, worst first</h4>\n" +
       table(p, rows, worst, "hm-worst");
  // The control goes with the table it orders: beside the worst hosts, always worst first, a
  // pressed "by name" would misstate their order.
  return s + "<details><summary>All " + std::to_string(rows.size()) + " hosts</summary>\n" +
         sort_control + table(p, rows, natural, "hm-all") + "</details></section>\n";
}

}  // namespace benchreport
