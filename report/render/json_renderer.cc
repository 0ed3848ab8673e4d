/*
 * Turns benchreport's results into JSON text, with one to_json for each kind of report. Four of
 * them build a tree through small helpers and hand it to document; the one for result files joins
 * text by hand, so that a run's record goes in as already laid out. Keys come out in the order
 * they are set, since json is ordered_json, so moving a statement can move a key in the output.
 * dump throws on a string that is not valid UTF-8, which is why hosts, paths and the like pass
 * through as_utf8 first.
 */
#include "json_renderer.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "number_text.h"

namespace benchreport {

namespace {

using json = nlohmann::ordered_json;

// JSON has no form for an infinity or NaN, so either becomes null; 0 stays 0.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
json value(const Figure& f) { return number(f.value); }
// A missing figure and one that is not finite both come out as null. The overload for Figure has
// to be declared above this one: otherwise *f would convert back to an optional and the call would
// never end.
json value(const std::optional<Figure>& f) { return f ? value(*f) : json(nullptr); }

json phase(const PhaseFigures& p) {
  json j{{"seconds", value(p.seconds)}, {"rate", value(p.rate)}};
  // Without this figure the key is left out; a figure that is there but infinite keeps the key,
  // with null.
  if (p.mib_per_second) j["mib_per_second"] = value(p.mib_per_second);
  return j;
}

json workload(const WorkloadFigures& w) {
  json j{{"title", w.title}, {"unit", w.unit}};
  j["single_phase"] = w.single_phase ? phase(*w.single_phase) : json(nullptr);
  // Made an array before the loop, so that a workload without workers gives [] and not a missing
  // key.
  j["workers"] = json::array();
  for (const WorkerFigures& worker : w.workers) {
    json wj{{"rank", worker.rank}, {"host", as_utf8(worker.host)}};
    // update puts seconds and rate beside rank and host in the worker's own object, not in one
    // nested below it.
    wj.update(phase(worker.figures));
    j["workers"].push_back(wj);
  }
  j["overall"] = value(w.overall);
  // As in phase, the MiB figures appear only when the workload has them, while overall,
  // improvement and mean keep their keys and may be null.
  if (w.overall_mib_per_second) j["overall_mib_per_second"] = value(w.overall_mib_per_second);
  j["improvement"] = value(w.improvement);
  j["mean"] = value(w.mean);
  if (w.mean_mib_per_second) j["mean_mib_per_second"] = value(w.mean_mib_per_second);
  return j;
}

// Every text from a file, as valid UTF-8.
json optional_text(const std::optional<std::string>& s) {
  // Only an absent text is null here; an empty one stays "", unlike in text_or_null below.
  return s ? json(as_utf8(*s)) : json(nullptr);
}

// dump ends without a newline, so one is added; to_json for result files, which does not come
// through here, writes its own.
std::string document(const json& j) { return j.dump(2) + "\n"; }

// A group's build: each workload's iterations, what built it as its records tell (null without
// a record), and what tells it apart from the other groups of its kind (null when nothing).
json build(const GroupBuild& b) {
  // Starts as an object, so that a build without iterations gives {} and not null. The title is
  // the key: of two counts with the same title the later one stays.
  json iterations = json::object();
  for (const BuildIdentity::Count& c : b.identity.iterations) iterations[c.title] = c.iterations;
  // The record as a whole decides: with one, an empty fact is written as "", and without one each
  // fact is null whatever its string holds.
  const auto fact = [&](const std::string& s) {
    return b.identity.recorded ? json(as_utf8(s)) : json(nullptr);
  };
  // Picked by the enumerator's number, so 0 gives "shipped" and 2 gives "other". The order here
  // must match the enum's, and a new enumerator needs a name here or the index runs past the end.
  const char* const counts[] = {"shipped", "reduced", "other"};
  return {{"iterations", iterations},
          {"counts", counts[static_cast<int>(b.counts)]},
          {"compiler", fact(b.identity.compiler)},
          {"kernel_flags", fact(b.identity.kernel_flags)},
          {"build_type", fact(b.identity.build_type)},
          {"mpi_library", fact(b.identity.mpi_library)},
          {"runs_without_record", b.without_record},
          {"distinction", b.distinction.empty() ? json(nullptr) : json(as_utf8(b.distinction))}};
}

json workload(const WorkloadSummary& w) {
  json j{{"title", w.title}, {"unit", w.unit}, {"series", json::array()}};
  for (const SeriesSummary& s : w.series) {
    json js{{"name", s.name}, {"runs", s.runs}, {"not_finite", s.not_finite}};
    // A series with no finite summary has no min, median or max key at all, rather than three
    // nulls; its runs and not_finite are still given.
    if (s.finite) {
      js["min"] = s.finite->min;
      js["median"] = s.finite->median;
      js["max"] = s.finite->max;
    }
    j["series"].push_back(js);
  }
  // Without worker ranks neither worker_ranks nor stragglers is written. With them both are, so an
  // empty stragglers list means that the ranks are there and none was listed as a straggler.
  if (w.worker_ranks.empty()) return j;
  json ranks = json::array(), stragglers = json::array();
  for (const RankSpread& r : w.worker_ranks)
    ranks.push_back({{"rank", r.rank},
                     {"min", r.rates.min},
                     {"median", r.rates.median},
                     {"max", r.rates.max},
                     {"spread", r.spread}});
  for (const Straggler& s : w.stragglers)
    stragglers.push_back({{"rank", s.rank},
                          {"host", as_utf8(s.host)},
                          {"rate", s.rate},
                          {"share_of_median_worker", s.share},
                          {"median_worker", s.median_worker},
                          {"path", as_utf8(s.path)}});
  j["worker_ranks"] = ranks;
  j["stragglers"] = stragglers;
  return j;
}

json row(const ComparisonRow& r) {
  // runs_a and runs_b are the finite counts; values that were not finite are counted apart, under
  // not_finite_a and not_finite_b.
  json j{{"name", r.series},
         {"median_a", number(r.median_a)},
         {"median_b", number(r.median_b)},
         {"ratio", number(r.ratio)},
         {"runs_a", r.finite_a},
         {"runs_b", r.finite_b},
         {"not_finite_a", r.not_finite_a},
         {"not_finite_b", r.not_finite_b}};
  // A row without a test has none of the six keys below. "p" is the adjusted value, the same one
  // that regressions shows; the raw one is p_unadjusted.
  if (r.test) {
    j["p"] = r.test->adjusted_p;
    j["p_unadjusted"] = r.test->p;
    j["verdict"] = std::string(verdict_text(r.test->verdict));
    j["ratio_estimate"] = number(r.test->ratio_estimate);
    // A bound is null both when the test gives none and when it is infinite, so a reader sees an
    // interval open at that end in either case.
    j["ratio_low"] = r.test->ratio_low ? number(*r.test->ratio_low) : json(nullptr);
    j["ratio_high"] = r.test->ratio_high ? number(*r.test->ratio_high) : json(nullptr);
  }
  return j;
}

json side(const SideSetUp& s) {
  json j{{"runs_with_record", s.with_record},
         {"runs_without_record", s.without_record},
         {"runs_unbound", s.unbound},
         {"runs_sharing_cpus", s.sharing_cpus}};
  // values runs parallel to all_aspects: values[i] belongs to all_aspects[i], so the two must keep
  // the same order and length. A new aspect gets its key here without a change to this loop.
  for (std::size_t i = 0; i < all_aspects.size(); ++i)
    j[std::string(aspect_key(all_aspects[i]))] = s.values[i];
  return j;
}

json set_ups(const SetUpComparison& c) {
  json differences = json::array();
  for (const SetUpDifference& d : c.differences)
    differences.push_back({{"aspect", std::string(aspect_key(d.aspect))}, {"a", d.a}, {"b", d.b}});
  return {{"a", side(c.a)}, {"b", side(c.b)}, {"differences", differences}};
}

// "ranks" is null across rank counts; "ranks_a" and "ranks_b" are always there.
json pair(const ComparedGroups& p) {
  json j{{"program", p.program}, {"ranks", p.across_ranks() ? json(nullptr) : json(p.ranks_a)},
         {"ranks_a", p.ranks_a}, {"ranks_b", p.ranks_b},
         {"runs_a", p.runs_a},   {"runs_b", p.runs_b},
         {"tests", p.tests},     {"runs_needed", p.runs_needed}};
  // The key is left out, not null, when the pair has no set-ups to compare.
  if (p.set_ups) j["set_ups"] = set_ups(*p.set_ups);
  j["workloads"] = json::array();
  for (const ComparedWorkload& w : p.workloads) {
    json jw{{"title", w.title}, {"unit", w.unit}, {"series", json::array()}};
    for (const ComparisonRow& r : w.rows) jw["series"].push_back(row(r));
    j["workloads"].push_back(jw);
  }
  return j;
}

// With more than two sides, which sides a pair holds and its geometric mean; two sides keep the
// document they always had.
json pair(const ComparedGroups& p, const Comparison& c) {
  // Calls the overload with one argument, so the keys added below come last, after workloads.
  json j = pair(p);
  if (!c.many_sides()) return j;
  j["a"] = c.sides[p.side_a];
  j["b"] = c.sides[p.side_b];
  // With no workloads behind it there is no mean to show, so ratio_estimate is null and the 0
  // under workloads tells why.
  j["geometric_mean"] = {
      {"series", p.mean_series},
      {"ratio_estimate", p.mean_workloads ? number(p.geometric_mean) : json(nullptr)},
      {"workloads", p.mean_workloads}};
  return j;
}

// A row's pair as the regression and undecided lists name it.
json pair_key(const ComparedGroups& p, const Comparison& c) {
  json j{{"program", p.program}, {"ranks_a", p.ranks_a}, {"ranks_b", p.ranks_b}};
  // With two sides a and b are left out here, since the document's "names" already gives them once
  // for all pairs.
  if (c.many_sides()) {
    j["a"] = c.sides[p.side_a];
    j["b"] = c.sides[p.side_b];
  }
  return j;
}

json host_rates(const HostRates& h) {
  json j{{"host", as_utf8(h.host)},
         {"ranks", h.ranks},
         {"median_relative_rate", h.median},
         {"lowest_relative_rate", h.lowest},
         {"runs", h.runs},
         {"runs_below", h.runs_below},
         {"flagged", h.flagged},
         {"single_phase", h.single_phase}};
  // The reference is null when missing, whereas the two slowest_each_run keys below are left out.
  // The explicit json is needed because a bare braced list cannot be a branch of a conditional
  // expression.
  j["reference"] = h.reference
                       ? json{{"median_share", h.reference->median}, {"below", h.reference->below}}
                       : json(nullptr);
  // Only with --best-run: its slowest rank in each run, in the best of them.
  if (h.slowest_each_run) j["slowest_each_run"] = *h.slowest_each_run;
  // Tested on its own, so slowest_each_run can stand without this key.
  if (h.slowest_each_run_reference)
    j["slowest_each_run_reference"] = {{"share", h.slowest_each_run_reference->median},
                                       {"below", h.slowest_each_run_reference->below}};
  return j;
}

// The rows that fail the regression check, each with its pair's program and rank counts.
json regressions(const Comparison& c) {
  // A row may have regression set only if it also has a test: the loop reads r.test without
  // checking it.
  json list = json::array();
  for (const ComparedGroups& p : c.pairs)
    for (const ComparedWorkload& w : p.workloads)
      for (const ComparisonRow& r : w.rows)
        if (r.regression) {
          json j = pair_key(p, c);
          // Here a row is named by title and name, but in undecided by workload and series;
          // readers of the JSON depend on both spellings.
          j.update(json{{"title", w.title},
                        {"name", r.series},
                        {"ratio", r.ratio},
                        {"p", r.test->adjusted_p}});
          list.push_back(j);
        }
  return list;
}

// The rows too few runs to decide, each with its pair and the runs a side a verdict needs there.
json undecided(const Comparison& c) {
  // Only pairs whose first side is side 0 are listed. With sides 0, 1 and 2, a row of (0, 1) or
  // (0, 2) can appear, while one of (1, 2) never does, even if it has too few runs.
  json list = json::array();
  for (const ComparedGroups& p : c.pairs)
    for (const ComparedWorkload& w : p.workloads)
      for (const ComparisonRow& r : w.rows)
        if (p.side_a == 0 && r.test && r.test->verdict == Verdict::too_few_runs) {
          json j = pair_key(p, c);
          j.update(json{{"workload", w.title},
                        {"series", r.series},
                        {"runs_a", r.finite_a},
                        {"runs_b", r.finite_b},
                        {"runs_needed", p.runs_needed}});
          list.push_back(j);
        }
  return list;
}

json slow_rank(const RankFinding& f) {
  // A single-phase finding has a null relative_rate whatever f.relative holds. reference_share is
  // null both without a reference and when the share is not finite.
  return {{"host", as_utf8(f.host)},
          {"rank", f.rank},
          {"cpus", f.cpus.empty() ? json(nullptr) : json(f.cpus)},
          {"single_phase", f.single_phase},
          {"runs", f.runs},
          {"relative_rate", f.single_phase ? json(nullptr) : number(f.relative)},
          {"reference_share", f.of_reference ? number(*f.of_reference) : json(nullptr)},
          {"below_run", f.below_run},
          {"below_reference", f.below_reference}};
}

json program(const ProgramHosts& p, const HostCheckOptions& o) {
  const bool each_rank = o.each_rank;
  json j{{"program", p.program},
         {"build", build(p.build)},
         {"runs", p.runs},
         {"judged", p.judged},
         {"workloads", json::array()}};
  for (const HostWorkload& w : p.workloads) {
    json jw{{"title", w.title},
            {"unit", w.unit},
            {"references", json::array()},
            {"hosts", json::array()}};
    // A reference's healthy spread lowered it: the hosts' threshold is not this workload's.
    if (w.threshold != o.threshold) jw["threshold"] = w.threshold;
    for (const HostReference& r : w.references) {
      json jr{{"ranks", r.ranks}, {"rate", r.rate}, {"lower", r.lower}};
      // Written only for a phase other than the workers', so a reference without a phase key is
      // one for the workers.
      if (r.phase != ReferencePhase::workers) jr["phase"] = phase_name(r.phase);
      if (r.relative_lower) jr["relative_lower"] = *r.relative_lower;
      jw["references"].push_back(jr);
    }
    for (const HostRates& h : w.hosts) jw["hosts"].push_back(host_rates(h));
    // The options decide whether the key is there, not the findings: with each_rank a workload
    // without slow ranks still gets [], so "none found" differs from "not asked for".
    if (each_rank) {
      jw["slow_ranks"] = json::array();
      for (const RankFinding& f : w.slow_ranks) jw["slow_ranks"].push_back(slow_rank(f));
    }
    j["workloads"].push_back(jw);
  }
  json flagged = json::array();
  for (const FlaggedHost& f : p.flagged)
    flagged.push_back({{"host", as_utf8(f.host)},
                       {"workloads", f.workloads},
                       {"below_reference", f.below_reference}});
  j["flagged"] = flagged;
  // Both keys go by the same test, so they are null together, and drain_command is never called
  // with an empty slurm_hosts.
  j["slurm_host_list"] = p.slurm_hosts.empty() ? json(nullptr) : json(p.slurm_hosts);
  j["drain_command"] = p.slurm_hosts.empty() ? json(nullptr) : json(drain_command(p));
  json not_plain = json::array();
  for (const std::string& name : p.not_plain_names) not_plain.push_back(as_utf8(name));
  j["not_plain_host_names"] = not_plain;
  json wrong = json::array();
  for (const WrongResult& w : p.wrong_results.wrong)
    wrong.push_back({{"host", as_utf8(w.host)},
                     {"rank", w.rank},
                     {"workload", w.workload},
                     {"disagreed_with", w.disagreed_with},
                     {"run", as_utf8(w.run)},
                     {"split_evenly", w.split}});
  j["wrong_results"] = wrong;
  j["checked_runs"] = p.wrong_results.checked_runs;
  json not_checked = json::array();
  for (const std::string& run : p.wrong_results.not_checked) not_checked.push_back(as_utf8(run));
  j["not_checked"] = not_checked;
  // no_known_digest is there only when a reference is named; it is then [] if no workload lacks a
  // digest, which differs from the key being absent.
  if (!p.wrong_results.reference.empty()) {
    json unknown = json::array();
    for (const WrongResults::Unknown& u : p.wrong_results.no_known_digest) {
      // A missing version is kept as null rather than skipped, so the list has as many entries as
      // reference_walk_versions.
      json versions = json::array();
      for (const std::optional<std::int64_t>& v : u.reference_walk_versions)
        versions.push_back(v ? json(*v) : json(nullptr));
      unknown.push_back({{"workload", u.workload},
                         {"libc", as_utf8(u.libc)},
                         {"math_library", as_utf8(u.math_library)},
                         {"cpu_features", as_utf8(u.cpu_features)},
                         {"walk_version", u.walk_version ? json(*u.walk_version) : json(nullptr)},
                         {"reference_walk_versions", versions}});
    }
    j["no_known_digest"] = unknown;
  }
  return j;
}

// `text`, laid out by dump(2), set in by `spaces`: every end of line in it is the layout's own,
// since dump escapes one within a string.
std::string set_in(std::string_view text, std::size_t spaces) {
  // The first line is not set in, because the caller has already written the spaces before it.
  // With 4 spaces, a key that dump(2) put at column 2 lands at column 6 and the closing brace at
  // column 4.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c;
    if (c == '\n') out.append(spaces, ' ');
  }
  return out;
}

}  // namespace

// The runs as the document {"files": [...]} that dump(2) would write, each run's record set in as
// the reader laid it out: parsed again here, with its keys in order, a record of 100,000 keys took
// seconds, and one of 19 MB minutes.
std::string to_json(const std::vector<ResultFile>& files) {
  std::string out = "{\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ResultFile& f = files[i];
    json j{{"path", as_utf8(f.path)},
           {"read_from", f.copy == Copy::console ? "console" : "result file"},
           {"program", f.program},
           {"version", f.version},
           {"ranks", f.ranks},
           {"zone", optional_text(f.zone)},
           {"start_time", optional_text(f.start_time)},
           {"host", f.host ? json(as_utf8(*f.host)) : json(nullptr)}};
    j["workloads"] = json::array();
    for (const WorkloadFigures& w : f.workloads) j["workloads"].push_back(workload(w));
    // The comma goes before each run but the first, so none is left hanging after the last. The
    // four spaces match the depth given to set_in below.
    out += i == 0 ? "\n    " : ",\n    ";
    out += set_in(j.dump(2), 4);
    if (f.record) {
      // Takes off the run's closing brace so that run_record can follow as its last key: a
      // newline, four spaces and the brace make 6 characters. This holds only while j has at least
      // one key and is set in by 4; change either and the cut falls in the wrong place.
      out.resize(out.size() - 6);  // "\n    }"
      out += ",\n      \"run_record\": ";
      // The record is the value of a key at column 6, so its later lines move by 6. A newline at
      // the end of the record's text would leave a line of six spaces before the brace.
      out += set_in(shown_document(*f.record), 6);
      out += "\n    }";
    }
  }
  // With no files the bracket closes at once, as dump(2) writes an empty array; otherwise it goes
  // on its own line.
  out += files.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string to_json(const std::vector<GroupSummary>& summary) {
  json groups = json::array();
  for (const GroupSummary& g : summary) {
    json jg{{"program", g.program},
            {"version", g.version},
            {"ranks", g.ranks},
            {"build", build(g.build)},
            {"runs", g.runs},
            {"workloads", json::array()}};
    for (const WorkloadSummary& w : g.workloads) jg["workloads"].push_back(workload(w));
    groups.push_back(jg);
  }
  // The doubled braces matter: they make an object with the one key groups, where a single pair
  // would make an array of a string and a list.
  return document({{"groups", groups}});
}

std::string to_json(const Comparison& comparison) {
  json pairs = json::array();
  for (const ComparedGroups& p : comparison.pairs) pairs.push_back(pair(p, comparison));
  // The document has either sides or names, never both, and a reader can tell from that whether
  // the pairs carry a and b.
  json j = comparison.many_sides()
               ? json{{"sides", comparison.sides}}
               : json{{"names", {{"a", comparison.names.a}, {"b", comparison.names.b}}}};
  j["tests"] = comparison.tests;
  j["pairs"] = pairs;
  // regressions and undecided come only with a least effect. Without one both keys are missing,
  // even if some rows had too few runs; their verdicts still stand in the pairs.
  if (comparison.min_effect) {
    j["min_effect"] = *comparison.min_effect;
    j["regressions"] = regressions(comparison);
    j["undecided"] = undecided(comparison);
  }
  return document(j);
}

std::string to_json(const HostHealth& health) {
  json programs = json::array();
  const HostCheckOptions& o = health.options;
  for (const ProgramHosts& p : health.programs) programs.push_back(program(p, o));
  json j{{"threshold", o.threshold},
         {"min_runs", o.min_runs},
         {"reference", o.references ? json(as_utf8(o.references->path)) : json(nullptr)}};
  // These two are written only when true, so a missing key means false. They are set before
  // programs to keep the options together at the top.
  if (o.each_rank) j["each_rank"] = true;
  if (o.best_run) j["best_run"] = true;
  j["programs"] = programs;
  return document(j);
}

namespace {

// An absent rate and one that is not finite both become null.
json rate(std::optional<double> v) { return v ? number(*v) : json(nullptr); }
// For plain strings that use empty to mean absent.
json text_or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(as_utf8(s)); }

json history_run(const HistoryRun& r) {
  json hosts = json::array();
  for (const HostShare& s : r.hosts)
    hosts.push_back({{"host", as_utf8(s.host)}, {"relative_rate", number(s.relative)}});
  // Only start_time turns an empty text into null here; an empty file or host stays "".
  return {{"start_time", text_or_null(r.start_time)},
          {"file", as_utf8(r.file)},
          {"host", as_utf8(r.host)},
          {"single_phase", rate(r.single_phase)},
          {"median_worker", rate(r.median_worker)},
          {"overall", rate(r.overall)},
          {"hosts", hosts},
          {"start_utc", r.start_utc ? json(*r.start_utc) : json(nullptr)}};
}

// A run a change lies beside: its number from 1 among those shown, its start and file.
json run_named(const HistoryWorkload& w, std::size_t index) {
  // index counts from 0 and must lie within w.runs; index 4 is shown as run 5.
  const HistoryRun& r = w.runs[index];
  return {
      {"run", index + 1}, {"start_time", text_or_null(r.start_time)}, {"file", as_utf8(r.file)}};
}

json history_workload(const HistoryWorkload& w) {
  json runs = json::array(), changes = json::array();
  for (const HistoryRun& r : w.runs) runs.push_back(history_run(r));
  // The changes of all series go into one list, each with its series' name. first_after is an
  // index into w.runs and must be at least 1, as the run before it is read too: a first_after of 5
  // gives run 5 as before and run 6 as after.
  for (const HistorySeries& s : w.series)
    for (const HistoryChange& c : s.changes)
      changes.push_back({{"series", s.name},
                         {"before", run_named(w, c.first_after - 1)},
                         {"after", run_named(w, c.first_after)},
                         {"median_before", number(c.median_before)},
                         {"median_after", number(c.median_after)},
                         {"relative_change", number(c.relative_change)},
                         {"p_value", number(c.p_value)}});
  return {{"title", w.title}, {"unit", w.unit}, {"runs", runs}, {"changes", changes}};
}

}  // namespace

std::string to_json(const History& history) {
  json groups = json::array();
  for (const HistoryGroup& g : history.groups) {
    json workloads = json::array();
    for (const HistoryWorkload& w : g.workloads) workloads.push_back(history_workload(w));
    groups.push_back({{"program", g.program},
                      {"version", g.version},
                      {"ranks", g.ranks},
                      {"build", build(g.build)},
                      {"workloads", workloads}});
  }
  json j{{"host", text_or_null(history.host)},
         {"groups", groups},
         {"since_left_out", history.since_left_out}};
  // change_check is both the switch and the number: when set, it is also the runs_needed of each
  // entry. Without it undecided is missing, but each workload keeps its changes list.
  if (history.change_check) {
    // The series too short to judge, each with the values it has and those a change needs.
    json undecided = json::array();
    for (const HistoryGroup& g : history.groups)
      for (const HistoryWorkload& w : g.workloads)
        for (const HistorySeries& s : w.series)
          if (too_short_to_judge(history, s))
            undecided.push_back({{"program", g.program},
                                 {"version", g.version},
                                 {"ranks", g.ranks},
                                 {"workload", w.title},
                                 {"series", s.name},
                                 {"runs", finite_values(s)},
                                 {"runs_needed", *history.change_check}});
    j["undecided"] = undecided;
  }
  return document(j);
}

}  // namespace benchreport
