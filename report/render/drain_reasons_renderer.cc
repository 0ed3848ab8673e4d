#include "drain_reasons_renderer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "host_lists.h"
#include "number_text.h"

namespace benchreport {

namespace {

// One finding of a host: how far below what it is judged against, and what the reason says.
struct DrainFinding {
  double share = 0;
  std::string text;
};

std::string share_text(double share, const std::string& of) {
  return std::to_string(whole_percent(share)) + " % of " + of;
}

// A slow rank's finding: the worse of its two judgements that it fails.
DrainFinding rank_finding(const std::string& head, const RankFinding& f) {
  const std::string at = " on " + place_of(f);
  const std::string phase = f.single_phase ? "single phase " : "";
  DrainFinding out{2, ""};
  if (f.below_reference && f.of_reference)
    out = {*f.of_reference, head + phase + share_text(*f.of_reference, "the reference") + at};
  if (f.below_run && f.relative < out.share)
    out = {f.relative,
           head + share_text(f.relative, f.one_host_run ? "the node's median worker"
                                                        : "the run's median worker") +
               at};
  return out;
}

// A host flagged by its ranks' median: against its reference, or its runs' median worker; or,
// with best_run, by a slow rank in each run that is another rank each time.
DrainFinding host_finding(const std::string& head, const HostRates& h, double threshold) {
  const std::string phase = h.single_phase ? "single phase " : "";
  const DrainFinding of_runs{h.median, head + phase + share_text(h.median, "its runs' median worker")};
  if (h.reference && h.reference->below && !(h.median < threshold && h.median < h.reference->median))
    return {h.reference->median, head + phase + share_text(h.reference->median, "the reference")};
  if (h.median < threshold) return of_runs;
  const std::string moving = " on another CPU in each run";
  std::optional<DrainFinding> out;
  if (h.slowest_each_run_reference && h.slowest_each_run_reference->below)
    out = {h.slowest_each_run_reference->median,
           head + phase + share_text(h.slowest_each_run_reference->median, "the reference") + moving};
  if (h.slowest_each_run && *h.slowest_each_run < threshold &&
      (!out || *h.slowest_each_run < out->share))
    out = {*h.slowest_each_run,
           head + phase + share_text(*h.slowest_each_run, "its runs' median worker") + moving};
  return out.value_or(of_runs);
}

// The findings joined, worst first, as many as fit; the first cut at a character's start when
// it alone is too long.
std::string reason_of(std::vector<DrainFinding> findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const DrainFinding& a, const DrainFinding& b) { return a.share < b.share; });
  std::string reason;
  for (const DrainFinding& f : findings) {
    const std::string joined = reason.empty() ? f.text : reason + "; " + f.text;
    if (joined.size() > most_reason_bytes) break;
    reason = joined;
  }
  if (reason.empty() && !findings.empty()) {
    std::size_t end = most_reason_bytes;
    while (end > 0 && (static_cast<unsigned char>(findings[0].text[end]) & 0xC0) == 0x80) --end;
    reason = findings[0].text.substr(0, end);
  }
  return reason;
}

// A wrong result comes before every slow finding: a node that computes wrong is worse than slow.
constexpr double wrong_share = -1;

DrainFinding wrong_finding(const std::string& program, const WrongResult& w) {
  return {wrong_share, program + " " + w.workload +
                           (w.split ? " wrong result (its alike ranks split evenly) on "
                                    : " wrong result on ") +
                           place_of(w.rank, w.cpus)};
}

}  // namespace

std::string to_drain_reasons(const HostHealth& health) {
  std::map<std::string, std::vector<DrainFinding>> by_host;
  for (const ProgramHosts& p : health.programs) {
    // One rank's wrong result, in each run or by each check that found it, is named once.
    for (const WrongResult& w : p.wrong_results.wrong) {
      const DrainFinding f = wrong_finding(p.program, w);
      std::vector<DrainFinding>& findings = by_host[w.host];
      if (std::none_of(findings.begin(), findings.end(),
                       [&](const DrainFinding& e) { return e.text == f.text; }))
        findings.push_back(f);
    }
    for (const HostWorkload& w : p.workloads) {
      // Titles and program names are the programs' own: no tab or end of line in them.
      const std::string head = p.program + " " + w.title + " ";
      for (const HostRates& h : w.hosts) {
        if (!h.flagged) continue;
        std::vector<DrainFinding>& findings = by_host[h.host];
        bool by_rank = false;
        for (const RankFinding& f : w.slow_ranks)
          if (f.host == h.host) {
            findings.push_back(rank_finding(head, f));
            by_rank = true;
          }
        // The host's median is named only when no rank of it tells more.
        if (!by_rank) findings.push_back(host_finding(head, h, w.threshold));
      }
    }
  }
  std::vector<std::string> hosts;
  for (const auto& [host, findings] : by_host) hosts.push_back(host);
  std::sort(hosts.begin(), hosts.end(), natural_less);
  std::string out;
  for (const std::string& host : hosts)
    // terminal_text escapes a tab or an end of line in a name.
    out += terminal_text(host) + "\t" + reason_of(by_host[host]) + "\n";
  return out;
}

}  // namespace benchreport
