/*
 * Turns four kinds of results (group summaries, comparisons, host checks and run histories) into
 * one string each, for the caller to print. Every to_text walks its model from groups or programs
 * down to workloads and rows, and appends what the helpers in the unnamed namespaces return; a
 * helper with nothing to say mostly returns an empty string, so callers append without asking.
 * Rates stay in the model's unit until they are divided by the workload's printed_scale, and
 * shares become per cent, at the moment of printing. Column widths are literals repeated in a
 * table's heading and its rows, so both have to change together. No state outlives a call.
 */
#include "text_renderer.h"

#include <algorithm>
#include <cmath>

#include "errors.h"
#include "number_text.h"
#include "run_groups.h"

namespace benchreport {

namespace {

// Left-aligns a cell by its length in bytes. A text that fills or exceeds the width still gets one
// space, so that it never runs into the next cell; the rest of that row then shifts right: a
// 14-byte name in a 14-wide column takes 15.
std::string padded(const std::string& s, std::size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// Built by appending: g++ 12 warns wrongly (-Wrestrict) on "(" + std::to_string(n).
std::string in_parentheses(std::size_t n) {
  std::string s(1, '(');
  s += std::to_string(n);
  s += ')';
  return s;
}

std::string heading(const std::string& title, const std::string& printed_unit) {
  return "\n" + title + " (" + printed_unit + ")\n";
}

// Empty at zero and otherwise starting with its own space, so that it can be appended to a row
// without a condition.
std::string not_finite_note(std::size_t n) {
  return n ? " (" + std::to_string(n) + " not finite)" : "";
}

// The heading's empty first cell stands over the series names; its widths 14, 12, 12 and 12 are
// those of the rows below.
std::string series_lines(const WorkloadSummary& w) {
  const double scale = w.printed_scale;
  std::string out = "  " + padded("", 14) + padded("min", 12) + padded("median", 12) +
                    padded("max", 12) + "runs\n";
  for (const SeriesSummary& s : w.series) {
    // The statistics exist only where a series has a finite value. Without one the row says so in
    // words, and leaving the loop body here keeps the dereferences below from touching an empty
    // optional.
    if (!s.finite) {
      out += "  " + padded(s.name, 14) + "no finite value in " + runs_text(s.runs) + "\n";
      continue;
    }
    out += "  " + padded(s.name, 14) + padded(six_digits(s.finite->min / scale), 12) +
           padded(six_digits(s.finite->median / scale), 12) +
           padded(six_digits(s.finite->max / scale), 12) + std::to_string(s.runs) +
           not_finite_note(s.not_finite) + "\n";
  }
  return out;
}

// Spread and the straggler figures are shares, hence the factor 100, while the rates are divided
// by the workload's scale. A workload without worker ranks gives no text at all, not even the
// stragglers' heading.
std::string worker_lines(const WorkloadSummary& w) {
  if (w.worker_ranks.empty()) return "";
  const double scale = w.printed_scale;
  std::string out = "  per worker rank, across runs:\n";
  for (const RankSpread& r : w.worker_ranks)
    out += "    rank " + padded(std::to_string(r.rank), 6) + "min " +
           padded(six_digits(r.rates.min / scale), 10) + "median " +
           padded(six_digits(r.rates.median / scale), 10) + "max " +
           padded(six_digits(r.rates.max / scale), 10) + "spread " + six_digits(100 * r.spread) +
           " %\n";
  // Collected before their heading is written, because the heading ends in " none" when the list
  // is empty and in a line break otherwise.
  std::string stragglers;
  for (const Straggler& s : w.stragglers)
    stragglers += "    rank " + std::to_string(s.rank) + " @" + terminal_text(s.host) + ": " +
                  six_digits(s.rate / scale) + ", " + six_digits(100 * s.share) +
                  " % of the median worker " + six_digits(s.median_worker / scale) + ", in \"" +
                  shown_path(s.path) + "\"\n";
  return out + "  stragglers (below " + six_digits(100 * w.straggler_share) +
         " % of their run's median worker):" +
         (stragglers.empty() ? std::string(" none\n") : "\n" + stragglers);
}

// "A " and "B ": the sides' names, padded alike so that the columns stay aligned.
struct RowNames {
  std::string a, b, ratio;
  explicit RowNames(const SideNames& n) : ratio(n.b + "/" + n.a) {
    // One more than the longer name, so both cells end in at least one space: "base" and "new"
    // give width 5, "base " and "new  ". The ratio's label is B over A, in the same order as the
    // ratios printed after it.
    const std::size_t width = std::max(n.a.size(), n.b.size()) + 1;
    a = padded(n.a, width);
    b = padded(n.b, width);
  }
};

// "est. 1.16 (95 % 1.1 to 1.2)": the Hodges-Lehmann ratio and its interval, or "no interval".
std::string ratio_interval(const RankSumTest& t) {
  // Without a finite estimate the interval is not looked at; with one, both bounds have to be
  // there, since a single bound is printed as no interval.
  if (!std::isfinite(t.ratio_estimate)) return "est. -";
  const std::string estimate = "est. " + six_digits(t.ratio_estimate);
  if (!t.ratio_low || !t.ratio_high) return estimate + " (no interval)";
  return estimate + " (95 % " + six_digits(*t.ratio_low) + " to " + six_digits(*t.ratio_high) + ")";
}

std::string row_line(const ComparisonRow& row, double scale, const RowNames& n,
                     const SideNames& names) {
  // Both sides need a finite value for either median to be shown: with 5 finite runs in A and 0 in
  // B both medians are "-", while the counts (5) and (0) still tell which side lacks values.
  const bool finite = row.finite_a > 0 && row.finite_b > 0;
  std::string line = "  " + padded(row.series, 14) + n.a +
                     padded(finite ? six_digits(row.median_a / scale) : "-", 10) +
                     padded(in_parentheses(row.finite_a), 6) + n.b +
                     padded(finite ? six_digits(row.median_b / scale) : "-", 10) +
                     padded(in_parentheses(row.finite_b), 6) + n.ratio + " " +
                     padded(std::isfinite(row.ratio) ? six_digits(row.ratio) : "-", 10);
  // A row without a test ends after its ratio; the estimate, the adjusted p and the verdict are
  // printed together or not at all.
  if (row.test)
    line += padded(ratio_interval(*row.test), 42) + "p " +
            padded(six_digits(row.test->adjusted_p), 10) + verdict_text(row.test->verdict, names);
  line += not_finite_note(row.not_finite_a + row.not_finite_b);
  // Whichever cell came last has left its padding behind. The row holds visible text in any case,
  // such as the counts in parentheses, so the search finds a character to stop at.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

// "A Open MPI 4.1.4 | MPICH 4.0": a side's values of one aspect.
std::string side_values(const std::string& side, const std::vector<std::string>& values) {
  // The first value follows the side's name after a space and later ones after a bar; a side
  // without values is its name alone.
  std::string s = side;
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? " | " : " ") + terminal_text(values[i]);
  return s;
}

// What differs between the sides' set-ups, what is not known of them, and whose ranks were
// unbound or shared CPUs.
std::string set_up_lines(const SetUpComparison& c, const SideNames& names) {
  std::string out;
  for (const SetUpDifference& d : c.differences)
    out += "set-ups differ: " + std::string(aspect_name(d.aspect)) + ": " +
           side_values(names.a, d.a) + "; " + side_values(names.b, d.b) + "\n";
  // Both sides go through the same checks, A first. The pairs hold pointers, so neither the names
  // nor the set-up counts are copied.
  for (const auto& [name, side] : {std::pair{&names.a, &c.a}, std::pair{&names.b, &c.b}}) {
    // Runs with and without a record together make the total that the counts below are given
    // against: 3 with and 2 without read as unknown in 2 of 5.
    const std::string runs = " of " + runs_text(side->with_record + side->without_record);
    // Three cases: no run has a record, only some lack one, or none lacks one, which prints
    // nothing. The second branch relies on the first having taken the case without any record.
    if (side->without_record && !side->with_record)
      out += "set-up of " + *name + " unknown: its runs have no record\n";
    else if (side->without_record)
      out += "set-up of " + *name + " unknown in " + std::to_string(side->without_record) + runs +
             ": they have no record\n";
    // Asked apart from the records and from the sharing of CPUs, so one side can get several of
    // these lines.
    if (side->unbound)
      out += *name + ": ranks unbound in " + std::to_string(side->unbound) + runs +
             ", free to move between their host's CPUs\n";
    if (side->sharing_cpus)
      out += *name + ": ranks sharing CPUs in " + std::to_string(side->sharing_cpus) + runs +
             ", two ranks of a host bound to the same CPU\n";
  }
  return out;
}

std::string ranks_text(int n) { return std::to_string(n) + (n == 1 ? " rank" : " ranks"); }

// "membench with 3 ranks: B (5 runs) against A (5 runs)", or across rank counts "membench: B with
// 4 ranks (5 runs) against A with 2 ranks (5 runs)", and what the rows are.
std::string pair_heading(const ComparedGroups& p, const SideNames& names) {
  // These two fragments follow the sides' names in both layouts below: the first leads on to side
  // A with "against", the second closes the sentence before the test is named.
  const std::string b = " (" + runs_text(p.runs_b) + ") against ",
                    a = " (" + runs_text(p.runs_a) + "), medians; higher rates are better; ";
  const std::string test =
      "Mann-Whitney U, p Holm-adjusted over " + std::to_string(p.tests) + " tests\n";
  // With equal rank counts the group's name carries the count once; across rank counts each side
  // carries its own, and the heading adds which series are compared.
  if (!p.across_ranks())
    return group_name(p.program, p.ranks_a) + ": " + names.b + b + names.a + a + test;
  return p.program + ": " + names.b + " with " + ranks_text(p.ranks_b) + b + names.a + " with " +
         ranks_text(p.ranks_a) + a +
         "across rank counts only rank 0's single phase and the mean per worker; " + test;
}

// "membench with 3 ranks", or across rank counts "membench, B with 4 ranks against A with 2 ranks".
std::string pair_name(const ComparedGroups& p, const SideNames& n) {
  return p.across_ranks() ? p.program + ", " + n.b + " with " + ranks_text(p.ranks_b) +
                                " against " + n.a + " with " + ranks_text(p.ranks_a)
                          : group_name(p.program, p.ranks_a);
}

// "geometric mean of B/A over 3 of 4 workloads (overall): est. 0.95": one figure for the pair.
std::string mean_line(const ComparedGroups& p, const SideNames& n) {
  // Counts the workloads that have a row of the mean's series, which is the most that could have
  // entered the mean. If 4 have one and 3 entered, the line reads "over 3 of 4"; if all 4 entered,
  // it reads "over 4".
  std::size_t of = 0;
  for (const ComparedWorkload& w : p.workloads)
    of += std::any_of(w.rows.begin(), w.rows.end(),
                      [&](const ComparisonRow& r) { return r.series == p.mean_series; });
  const std::string over = p.mean_workloads == of
                               ? std::to_string(of)
                               : std::to_string(p.mean_workloads) + " of " + std::to_string(of);
  // With no workload in the mean there is no figure to show, so geometric_mean is read only when
  // the count is above zero.
  return "geometric mean of " + n.b + "/" + n.a + " over " + over +
         (of == 1 ? " workload" : " workloads") + " (" + p.mean_series + "): est. " +
         (p.mean_workloads ? six_digits(p.geometric_mean) : std::string("-")) + "\n";
}

// With a regression check: the workloads whose verdicts are too few runs to decide, their series,
// the runs that the sides have and the runs a verdict there needs. A gate cannot pass on them.
std::string undecided_lines(const Comparison& c) {
  std::string list;
  for (const ComparedGroups& p : c.pairs)
    for (const ComparedWorkload& w : p.workloads) {
      // Only pairs whose side A is the first side are listed, the side that the regressions'
      // heading names as the one the others are held against. Pairs between later sides are passed
      // over.
      if (w.undecided.empty() || p.side_a != 0) continue;
      const SideNames n = c.names_of(p);
      std::string series;
      for (const std::string& name : w.undecided) series += (series.empty() ? "" : ", ") + name;
      list += "  " + pair_name(p, n) + ", \"" + w.title + "\" " + series + ": " + n.a + " " +
              runs_text(w.undecided_runs_a) + ", " + n.b + " " + runs_text(w.undecided_runs_b) +
              "; a verdict needs " + std::to_string(p.runs_needed) + " runs a side\n";
    }
  if (list.empty()) return "";
  return "\nundecided (too few runs to decide after Holm over their program's tests):\n" + list;
}

// With a regression check: the rows that fail it, after every pair.
std::string regression_lines(const Comparison& c) {
  // A row marked as a regression must carry a test, because its adjusted p is read without asking.
  // The drop is one minus the ratio: 0.92 prints as 8 % lower.
  std::string list;
  for (const ComparedGroups& p : c.pairs) {
    const SideNames n = c.names_of(p);
    const std::string group = pair_name(p, n);
    for (const ComparedWorkload& w : p.workloads)
      for (const ComparisonRow& row : w.rows)
        if (row.regression)
          list += "  " + group + ", \"" + w.title + "\" " + row.series + ": " + n.b + "/" + n.a +
                  " " + six_digits(row.ratio) + ", " + six_digits(100 * (1 - row.ratio)) +
                  " % lower, p " + six_digits(row.test->adjusted_p) + "\n";
  }
  // Names every side but the first: sides A, B and C give "B, C below A". At least one side has to
  // exist, since the first is read by index.
  std::string later;
  for (std::size_t i = 1; i < c.sides.size(); ++i) later += (i > 1 ? ", " : "") + c.sides[i];
  // Reads min_effect without a check, so this function may be called only when it is set; the
  // caller's condition sees to that.
  return "\nregressions (" + later + " below " + c.sides[0] + " by more than " +
         six_digits(100 * *c.min_effect) +
         " %, significant after Holm):" + (list.empty() ? std::string(" none\n") : "\n" + list);
}

// "90": a share as the hosts' headings give it, in per cent.
std::string percent(double share) { return six_digits(100 * share); }

// The cells have the widths of the heading in workload_text: 24, 7, 12, 12 and, with a reference,
// 18.
std::string host_line(const HostRates& h, bool with_reference) {
  std::string line = "  " + padded(terminal_text(h.host), 24) + padded(std::to_string(h.ranks), 7) +
                     padded(percent(h.median) + " %", 12) + padded(percent(h.lowest) + " %", 12);
  const std::string below = "in " + std::to_string(h.runs_below) + " of " + runs_text(h.runs);
  // The flag belongs to the whole table and not to this host: a host without a reference of its
  // own still gets "-" in that column, so the rows keep the heading's shape.
  if (with_reference)
    line += padded(below, 18) + (h.reference ? percent(h.reference->median) + " %" : "-");
  else
    line += below;
  // The marks come after the last column and need no padding; a host can carry both.
  return line + (h.flagged ? "   FLAGGED" : "") +
         (h.single_phase ? "   (rank 0's single phase, no worker on this host)" : "") + "\n";
}

// "  reference with 6 ranks: 60 Millions Operations/sec. a worker, lower bound -10 %"
std::string reference_lines(const HostWorkload& w) {
  std::string out;
  // The two bounds are offsets printed differently: lower is shown as it stands, -0.1 as -10 %,
  // while relative_lower is added to one first, so -0.2 reads as down to 80 %.
  for (const HostReference& r : w.references)
    out += "  reference with " + std::to_string(r.ranks) +
           " ranks: " + six_digits(r.rate / w.printed_scale) + " " + w.printed_unit +
           (r.phase == ReferencePhase::workers ? " a worker" : " rank 0's single phase") +
           ", lower bound " + percent(r.lower) + " %" +
           (r.relative_lower ? ", a worker of a healthy run down to " +
                                   percent(1 + *r.relative_lower) + " % of its median worker"
                             : "") +
           "\n";
  return out;
}

// "    node1 rank 2 (CPUs 8-11): 70 % of its runs' median worker, 65 % of the reference"
std::string slow_rank_lines(const HostWorkload& w) {
  if (w.slow_ranks.empty()) return "";
  std::string out = "  slow ranks:\n";
  for (const RankFinding& f : w.slow_ranks) {
    // The place is left out where no CPUs are known for the rank, so that no empty parentheses
    // appear.
    out += "    " + terminal_text(f.host) + " rank " + std::to_string(f.rank) +
           (f.single_phase ? "'s single phase" : "") +
           (f.cpus.empty() ? "" : " (" + place_of(f) + ")") + ":";
    // Built apart from the line so that the second part can tell whether it comes first. A single
    // phase has no share of the median worker, so its share of the reference follows the colon
    // after a space instead of a comma.
    std::string what;
    if (!f.single_phase)
      what += " " + std::to_string(whole_percent(f.relative)) + " % of its runs' median worker" +
              (f.below_run ? " (slow)" : "");
    if (f.of_reference)
      what += std::string(what.empty() ? " " : ", ") +
              std::to_string(whole_percent(*f.of_reference)) + " % of the reference" +
              (f.below_reference ? " (below its bound)" : "");
    out += what + ", " + runs_text(f.runs) + "\n";
  }
  return out;
}

std::string workload_text(const HostWorkload& w) {
  // Decided once per workload and used for the heading and for each host's row, so that both have
  // the reference column or neither has.
  const bool with_reference = !w.references.empty();
  std::string out = "\n" + w.title + "\n" + reference_lines(w) + "  " + padded("host", 24) +
                    padded("ranks", 7) + padded("median", 12) + padded("lowest", 12);
  // The threshold is part of the column's title: 0.9 gives "below 90 %". It is padded only when
  // another column follows.
  const std::string below = "below " + percent(w.threshold) + " %";
  out += with_reference ? padded(below, 18) + "of reference\n" : below + "\n";
  for (const HostRates& h : w.hosts) out += host_line(h, with_reference);
  return out + slow_rank_lines(w);
}

// The notes under a program's heading: too few runs to judge, or to tell a host from noise.
std::string run_notes(const ProgramHosts& p, const HostCheckOptions& options) {
  // At most one note is given. Too few runs to judge at all comes first, as it makes the weaker
  // warning about noise pointless.
  if (!p.judged)
    return "too few runs to flag a host: " + runs_text(p.runs) + ", --min-runs " +
           std::to_string(options.min_runs) + "\n";
  if (p.runs < runs_to_tell_noise)
    return "note: " + runs_text(p.runs) + " cannot tell a slow host from noise; give " +
           std::to_string(runs_to_tell_noise) + " or more\n";
  return "";
}

// The flagged hosts as Slurm takes them, the drain line, and the names kept out of it.
std::string slurm_lines(const ProgramHosts& p) {
  std::string out;
  // The drain command is only text for the reader to copy; nothing here starts it.
  if (!p.slurm_hosts.empty())
    out += "as a Slurm host list: " + p.slurm_hosts +
           "\nto drain them (benchreport does not run it):\n  " + drain_command(p) + "\n";
  // Independent of the list above: when every flagged name is left out, this line appears alone,
  // and the names are quoted so that spaces in them can be seen.
  if (!p.not_plain_names.empty()) {
    out += "not plain host names, left out of the Slurm host list:";
    for (const std::string& name : p.not_plain_names) out += " \"" + terminal_text(name) + "\"";
    out += "\n";
  }
  return out;
}

// Alike ranks without a known digest: their walk version, and why the reference's digests for
// them of other walks are not theirs.
std::string no_known_digest_line(const WrongResults::Unknown& u, const std::string& reference) {
  std::string out = "  no known digest for \"" + terminal_text(u.workload) + "\" of " +
                    alike_ranks_name(u.libc, u.math_library, u.cpu_features) +
                    (u.walk_version ? ", walk version " + std::to_string(*u.walk_version)
                                    : ", no walk version (recorded before walk versions)") +
                    " in " + terminal_text(shown_path(reference));
  // Sorts the reference's digests into those with a walk version, joined as text, and the mere
  // fact that one has none. Versions 3, 5 and one absent become "3, 5", a count of 2 and the flag
  // set.
  std::string versions;
  std::size_t versioned = 0;
  bool unversioned = false;
  for (const std::optional<std::int64_t>& v : u.reference_walk_versions) {
    if (!v) {
      unversioned = true;
      continue;
    }
    // The count is raised after it is tested, so the first version gets no comma before it.
    versions += (versioned++ ? ", " : "") + std::to_string(*v);
  }
  std::vector<std::string> notes;
  if (unversioned)
    notes.push_back(
        "its digest for them has no walk version: written before walk versions, it "
        "matches no rank");
  // The singular and plural notes exclude each other, and neither is added when no digest has a
  // version; the unversioned note can stand beside either.
  if (versioned == 1) notes.push_back("its digest for them is of walk version " + versions);
  if (versioned > 1) notes.push_back("its digests for them are of walk versions " + versions);
  // All notes share one pair of parentheses: the first opens it, later ones follow a semicolon,
  // and it is closed below only if there was a note.
  for (std::size_t i = 0; i < notes.size(); ++i) out += (i ? "; " : " (") + notes[i];
  if (!notes.empty()) out += ")";
  return out + ": compared within their runs only\n";
}

// The ranks' own checks, apart from the rates: each wrong result, and the runs not checked.
std::string wrong_result_lines(const WrongResults& w) {
  std::string out = "wrong results (each rank's checks after its timing):";
  // An empty list means "none" only if some run was checked. With no checked run the heading says
  // "not checked", so that missing checks are not read as a good result.
  if (w.wrong.empty()) out += w.checked_runs ? " none\n" : " not checked\n";
  if (!w.wrong.empty()) out += "\n";
  for (const WrongResult& r : w.wrong)
    out += "  " + terminal_text(r.host) + ": wrong result in " + terminal_text(r.workload) +
           ", rank " + std::to_string(r.rank) + ", disagreeing with " + r.disagreed_with +
           ", run " + terminal_text(shown_path(r.run)) + "\n";
  for (const WrongResults::Unknown& u : w.no_known_digest)
    out += no_known_digest_line(u, w.reference);
  // Counts the unchecked runs only beside checked ones; when no run was checked the heading has
  // already said so.
  if (!w.not_checked.empty() && w.checked_runs)
    out += "  not checked: " + std::to_string(w.not_checked.size()) +
           (w.not_checked.size() == 1 ? " run" : " runs") +
           " without a run record or without checks in it\n";
  return out;
}

// The order is fixed: heading and notes, a table per workload, the flagged hosts with their Slurm
// lines, then the wrong results, which are printed whether or not a host is flagged.
std::string program_text(const ProgramHosts& p, const HostCheckOptions& options) {
  std::string out = "hosts in " + runs_text(p.runs) + " of " + p.program + build_suffix(p.build) +
                    ", each rank's rate against the median worker of its run\n" +
                    run_notes(p, options);
  for (const HostWorkload& w : p.workloads) out += workload_text(w);
  std::string flagged;
  for (const FlaggedHost& f : p.flagged) {
    std::string list;
    for (const std::string& w : f.workloads) {
      // A workload in the host's list is marked when it is also among those below the reference,
      // so the reader can tell which criterion caught it.
      const bool by_reference = std::find(f.below_reference.begin(), f.below_reference.end(), w) !=
                                f.below_reference.end();
      list += (list.empty() ? "" : ", ") + w + (by_reference ? " (below its reference)" : "");
    }
    flagged += "  " + terminal_text(f.host) + ": " + list + "\n";
  }
  // The heading names only the criteria in force: the threshold stands in each case, the reference
  // and slow-rank clauses follow the options. The Slurm lines depend on the flagged list, so they
  // are absent when it is empty.
  return out + "\nflagged hosts (median below " + percent(options.threshold) +
         " % of their runs' median worker" +
         (options.references ? ", or below their reference" : "") +
         (options.each_rank ? ", or with a slow rank" : "") +
         "):" + (flagged.empty() ? std::string(" none\n") : "\n" + flagged + slurm_lines(p)) +
         wrong_result_lines(p.wrong_results);
}

}  // namespace

std::string to_text(const std::vector<GroupSummary>& summary) {
  std::string out;
  for (const GroupSummary& g : summary) {
    // The blank line goes between groups and not before the first, which is told by the text still
    // being empty.
    if (!out.empty()) out += "\n";
    out += runs_text(g.runs) + " of " + group_name(g.program, g.version, g.ranks) +
           build_suffix(g.build) + "\n";
    for (const WorkloadSummary& w : g.workloads)
      out += heading(w.title, w.printed_unit) + series_lines(w) + worker_lines(w);
  }
  return out;
}

std::string to_text(const Comparison& comparison) {
  std::string out;
  for (const ComparedGroups& pair : comparison.pairs) {
    const SideNames names = comparison.names_of(pair);
    // Made once per pair and passed to every row, so the sides' cells have one width through all
    // the pair's workloads.
    const RowNames row_names(names);
    if (!out.empty()) out += "\n";
    out += pair_heading(pair, names);
    if (pair.set_ups) out += set_up_lines(*pair.set_ups, names);
    for (const ComparedWorkload& w : pair.workloads) {
      out += heading(w.title, w.printed_unit);
      for (const ComparisonRow& row : w.rows)
        out += row_line(row, w.printed_scale, row_names, names);
    }
    // The one-figure summary is given only when more sides are compared than one pair would show,
    // and it closes the pair it belongs to.
    if (comparison.many_sides()) out += mean_line(pair, names);
  }
  // Both lists cover all pairs and so follow the last one. This condition also guards the read of
  // min_effect in regression_lines.
  if (comparison.min_effect) out += regression_lines(comparison) + undecided_lines(comparison);
  return out;
}

std::string to_text(const HostHealth& health) {
  std::string out;
  for (const ProgramHosts& p : health.programs) {
    if (!out.empty()) out += "\n";
    out += program_text(p, health.options);
  }
  return out;
}

namespace {

// A rate column: the rate in the files' unit, or "-" when the run has none.
std::string rate_cell(std::optional<double> rate, double scale) {
  // The scale is the workload's for rates and 1 for a host's relative rate, which has no unit.
  return padded(rate ? six_digits(*rate / scale) : "-", 15);
}

std::string run_cell(const HistoryRun& run) {
  return padded(run.start_time.empty() ? "start unknown" : terminal_text(run.start_time), 26);
}

// The host furthest below its run's median worker, and its relative rate: "node2 0.889".
std::string slowest_host(const HistoryRun& run) {
  const std::optional<HostShare>& slowest = run.slowest_host;
  if (!slowest) return padded("-", 32);
  return padded(terminal_text(slowest->host, 24) + " " + six_digits(slowest->relative), 32);
}

// An empty host means the whole run: three rates and the slowest host. A named host replaces these
// four columns with its relative rate alone. Heading and rows test the same condition and have to
// stay in step.
std::string history_runs(const HistoryWorkload& w, const std::string& host) {
  std::string out = "  " + padded("run", 5) + padded("start", 26);
  out += host.empty() ? padded("single phase", 15) + padded("median worker", 15) +
                            padded("overall", 15) + padded("slowest host, relative", 32)
                      : padded("relative rate", 15);
  out += "file\n";
  // Runs are numbered from 1 in the order they are held; the lines on changes and on runs without
  // an instant use the same numbers to point into this table.
  for (std::size_t i = 0; i < w.runs.size(); ++i) {
    const HistoryRun& r = w.runs[i];
    out += "  " + padded(std::to_string(i + 1), 5) + run_cell(r);
    if (host.empty()) {
      out += rate_cell(r.single_phase, w.printed_scale) +
             rate_cell(r.median_worker, w.printed_scale) + rate_cell(r.overall, w.printed_scale) +
             slowest_host(r);
    } else {
      out += rate_cell(host_relative_rate(r, host), 1);
    }
    out += terminal_text(r.file, 120) + "\n";
  }
  return out;
}

// "overall: -20.1 % from run 13 (start) on, after run 12 (start): 52.23 -> 41.8, p = 0.0012".
std::string change_line(const HistoryWorkload& w, const HistorySeries& s, const HistoryChange& c,
                        bool ratio) {
  // first_after is an index from 0 and has to be at least 1, as the run before it is read too.
  // With 12, the runs are runs[11] and runs[12], which the table shows as 12 and 13; that is why
  // the text adds one for the later run and prints the index itself for the earlier.
  const HistoryRun& before = w.runs[c.first_after - 1];
  const HistoryRun& after = w.runs[c.first_after];
  const double scale = ratio ? 1 : w.printed_scale;
  // Only a rise needs its sign written, since a fall brings its own minus.
  return "    " + s.name + ": " + (c.relative_change > 0 ? "+" : "") +
         six_digits(100 * c.relative_change) + " % from run " + std::to_string(c.first_after + 1) +
         " (" + terminal_text(after.start_time) + ") on, after run " +
         std::to_string(c.first_after) + " (" + terminal_text(before.start_time) + "): median " +
         six_digits(c.median_before / scale) + " -> " + six_digits(c.median_after / scale) +
         ", p = " + six_digits(c.p_value) + "\n";
}

// The runs whose instant is unknown, which come first and are in no series.
std::string off_time_line_line(const HistoryWorkload& w) {
  // The count alone gives the range, because these runs stand first in a table numbered from 1:
  // three of them are runs 1 to 3.
  const std::size_t n = off_time_line(w);
  if (n == 0) return "";
  return n == 1 ? "  run 1 has no known instant (no start, or one without its UTC offset): shown "
                  "first, in the order of recording, and left out of the changes\n"
                : "  runs 1 to " + std::to_string(n) +
                      " have no known instant (no start, or one without its UTC offset): shown "
                      "first, in the order of recording, and left out of the changes\n";
}

std::string history_changes(const HistoryWorkload& w, bool ratio) {
  std::string out;
  // Changes are listed series by series, not merged by time. With ratio set, their medians are a
  // host's relative rates and are left unscaled.
  for (const HistorySeries& s : w.series)
    for (const HistoryChange& c : s.changes) out += change_line(w, s, c, ratio);
  return out.empty() ? "  no change\n" : "  changes:\n" + out;
}

// With a check for changes: the workload's series too short to judge, those of one length
// together: "  too few runs to judge single phase, median worker (4 runs): a change needs 10".
std::string too_short_lines(const History& history, const HistoryWorkload& w) {
  // A list searched in order instead of a map, so the lines come in the order in which the series
  // first show each length. Single phase and median worker with 4 values and overall with 6 give
  // two lines, the first naming two series.
  std::vector<std::pair<std::size_t, std::string>> by_length;
  for (const HistorySeries& s : w.series) {
    // The dereference of change_check below relies on this answering true only when a check was
    // asked for.
    if (!too_short_to_judge(history, s)) continue;
    // Length is the number of finite values, so a run without a rate in this series does not count
    // towards what a change needs.
    const std::size_t n = finite_values(s);
    auto it = std::find_if(by_length.begin(), by_length.end(),
                           [&](const auto& l) { return l.first == n; });
    if (it == by_length.end())
      by_length.emplace_back(n, s.name);
    else
      it->second += ", " + s.name;
  }
  std::string out;
  for (const auto& [n, names] : by_length)
    out += "  too few runs to judge " + names + " (" + runs_text(n) + "): a change needs " +
           std::to_string(*history.change_check) + "\n";
  return out;
}

}  // namespace

// A set host switches the whole report: it is named in each group's heading, the tables are headed
// "of the median worker" instead of the unit, and changes are printed as ratios.
std::string to_text(const History& history) {
  std::string out;
  for (const HistoryGroup& g : history.groups) {
    if (!out.empty()) out += "\n";
    out += group_name(g.program, g.version, g.ranks) + build_suffix(g.build) +
           (history.host.empty() ? "" : ", host " + terminal_text(history.host)) + "\n";
    for (const HistoryWorkload& w : g.workloads)
      out += heading(w.title, history.host.empty() ? w.printed_unit : "of the median worker") +
             "  " + runs_text(w.runs.size()) + "\n" + history_runs(w, history.host) +
             off_time_line_line(w) + history_changes(w, !history.host.empty()) +
             too_short_lines(history, w);
  }
  // No group gave any text, so a sentence takes the report's place; with a check asked for, it
  // also says that nothing could be judged.
  if (out.empty())
    out = history.change_check ? "no runs in the history match: no change can be judged\n"
                               : "no runs in the history match\n";
  // Added after the test for an empty report, so that this note does not hide the sentence that no
  // run matched.
  if (history.since_left_out)
    out += "\n--since left out " + runs_text(history.since_left_out) +
           " without a known instant (no start, or one without its UTC offset)\n";
  return out;
}

}  // namespace benchreport
