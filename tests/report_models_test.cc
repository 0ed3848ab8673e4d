// The statistics' models against known answers, and their two renderings against each other:
// every figure of a JSON document, at six digits, is the figure in its row of the text, with
// the same verdicts on the same rows and the same flagged hosts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "comparison.h"
#include "host_health.h"
#include "json_renderer.h"
#include "number_text.h"
#include "result_parser.h"
#include "run_setup.h"
#include "summary.h"
#include "support/report_files.h"
#include "support/synthetic_files.h"
#include "text_renderer.h"

using namespace test_support;
using benchreport::ResultFile;
using benchreport::six_digits;
using benchreport::Verdict;
using nlohmann::json;

namespace {

// membench prints every rate in millions per second.
constexpr double millions = 1e6;

ResultFile membench_run(const std::string& name, int ranks, const Rates& rates,
                        const HostOfRank& hosts = node_of_rank) {
  return benchreport::parse_result_file(name, membench_file(ranks, rates, hosts));
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The indented lines, unindented, of the first section whose heading starts with heading, in
// the block from the first line that holds block: a section is a line that is not indented and
// the indented lines that follow it.
std::vector<std::string> rows_under(const std::string& text, const std::string& block,
                                    const std::string& heading) {
  std::istringstream in(text);
  std::vector<std::string> rows;
  bool in_block = false, in_section = false;
  for (std::string line; std::getline(in, line);) {
    const bool indented = line.starts_with(" ");
    if (in_section && !indented) break;
    if (in_section) rows.push_back(line.substr(line.find_first_not_of(' ')));
    if (!in_block) in_block = !indented && line.find(block) != std::string::npos;
    if (in_block && !indented && line.starts_with(heading)) in_section = true;
  }
  return rows;
}

// The first row whose words begin with the label's.
std::string row(const std::vector<std::string>& rows, const std::string& label) {
  const std::vector<std::string> want = words(label);
  for (const std::string& r : rows) {
    const std::vector<std::string> have = words(r);
    if (have.size() >= want.size() && std::equal(want.begin(), want.end(), have.begin())) return r;
  }
  ADD_FAILURE() << "no row \"" << label << "\"";
  return "";
}

// The numbers of a row as it prints them: its words that read as a number once stripped of
// parentheses, commas, colons and per cent signs.
std::vector<std::string> numbers_in(const std::string& row) {
  static const std::regex number("-?[0-9.]+(e[-+][0-9]+)?");
  std::vector<std::string> out;
  for (std::string w : words(row)) {
    w.erase(0, w.find_first_not_of("(,:%"));
    w.erase(w.find_last_not_of("),:%") + 1);
    if (std::regex_match(w, number)) out.push_back(w);
  }
  return out;
}

std::vector<std::string> six(std::initializer_list<double> values) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(six_digits(v));
  return out;
}

double rate(const json& j) { return j.get<double>() / millions; }

// Each group's series, worker ranks and stragglers, row by row.
void expect_same_summary(const std::string& text, const json& doc) {
  for (const json& g : doc["groups"]) {
    const std::string block = " of membench " + g["version"].get<std::string>() + " with " +
                              std::to_string(g["ranks"].get<int>());
    for (const json& w : g["workloads"]) {
      const auto rows = rows_under(text, block, w["title"].get<std::string>() + " (");
      const std::size_t ranks = w.value("worker_ranks", json::array()).size();
      const std::size_t stragglers = w.value("stragglers", json::array()).size();
      // The columns' heading, the series, and the workers' lines.
      EXPECT_EQ(rows.size(), 1 + w["series"].size() + (ranks ? 2 + ranks + stragglers : 0));
      for (const json& s : w["series"])
        EXPECT_EQ(
            numbers_in(row(rows, s["name"].get<std::string>())),
            six({rate(s["min"]), rate(s["median"]), rate(s["max"]), s["runs"].get<double>()}));
      for (const json& r : w.value("worker_ranks", json::array()))
        EXPECT_EQ(numbers_in(row(rows, "rank " + r["rank"].dump() + " min")),
                  six({r["rank"].get<double>(), rate(r["min"]), rate(r["median"]), rate(r["max"]),
                       100 * r["spread"].get<double>()}));
      for (const json& s : w.value("stragglers", json::array())) {
        const std::string line =
            row(rows, "rank " + s["rank"].dump() + " @" + s["host"].get<std::string>() + ":");
        EXPECT_EQ(numbers_in(line),
                  six({s["rank"].get<double>(), rate(s["rate"]),
                       100 * s["share_of_median_worker"].get<double>(), rate(s["median_worker"])}));
        EXPECT_TRUE(line.ends_with("\"" + s["path"].get<std::string>() + "\"")) << line;
      }
    }
  }
}

TEST(ReportModels, SummaryHasTheRunsFiguresInTextAndJsonAlike) {
  // Three runs of 3 ranks: the single phase at 60, 70 and 65; rank 1 at 40, 50 and 58; the
  // later workloads a step higher. One run of 4 ranks at 30.
  const double single[] = {60, 70, 65}, rank1[] = {40, 50, 58};
  std::vector<ResultFile> files;
  for (int i = 0; i < 3; ++i)
    files.push_back(membench_run("run" + std::to_string(i) + ".txt", 3, [&](int w, int r) {
      return (r == 0 ? single[i] : r == 1 ? rank1[i] : 60.0) + w;
    }));
  files.push_back(membench_run("four.txt", 4, [](int, int) { return 30.0; }));

  const std::vector<benchreport::GroupSummary> summary = benchreport::summarize(files);
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0].runs, 3u);
  const benchreport::WorkloadSummary& w = summary[0].workloads.at(0);
  ASSERT_EQ(w.series.at(0).name, "single phase");
  ASSERT_TRUE(w.series[0].finite);
  EXPECT_EQ(w.series[0].finite->min, 60e6);
  EXPECT_EQ(w.series[0].finite->median, 65e6);
  EXPECT_EQ(w.series[0].finite->max, 70e6);
  ASSERT_EQ(w.worker_ranks.size(), 2u);
  EXPECT_EQ(w.worker_ranks[0].rates.median, 50e6);
  EXPECT_DOUBLE_EQ(w.worker_ranks[0].spread, (58.0 - 40) / 50);
  // Only run 0's rank 1 is below 90 % of its median worker: 40 against (40 + 60) / 2.
  ASSERT_EQ(w.stragglers.size(), 1u);
  EXPECT_EQ(w.stragglers[0].path, "run0.txt");
  EXPECT_EQ(w.stragglers[0].rate, 40e6);
  EXPECT_EQ(w.stragglers[0].median_worker, 50e6);
  EXPECT_DOUBLE_EQ(w.stragglers[0].share, 0.8);
  EXPECT_EQ(w.straggler_share, 0.9);
  EXPECT_TRUE(summary[1].workloads.at(0).stragglers.empty());

  const json doc = json::parse(benchreport::to_json(summary));
  EXPECT_EQ(doc["groups"][0]["workloads"][0]["series"][0]["median"], 65e6);
  expect_same_summary(benchreport::to_text(summary), doc);
}

// Each row's medians, counts, ratio, its estimate and interval, and test; the verdict at the
// row's end.
void expect_same_comparison(const std::string& text, const json& doc) {
  for (const json& p : doc["pairs"]) {
    const std::string block = "membench with " + p["ranks"].dump() + " ranks: B (";
    for (const json& w : p["workloads"]) {
      const auto rows = rows_under(text, block, w["title"].get<std::string>() + " (");
      EXPECT_EQ(rows.size(), w["series"].size());
      for (const json& s : w["series"]) {
        const std::string line = row(rows, s["name"].get<std::string>());
        std::vector<std::string> want =
            six({rate(s["median_a"]), s["runs_a"].get<double>(), rate(s["median_b"]),
                 s["runs_b"].get<double>(), s["ratio"].get<double>()});
        if (s.contains("p")) {
          want.push_back(six_digits(s["ratio_estimate"].get<double>()));
          if (!s["ratio_low"].is_null())
            for (const double v :
                 {95.0, s["ratio_low"].get<double>(), s["ratio_high"].get<double>()})
              want.push_back(six_digits(v));
          want.push_back(six_digits(s["p"].get<double>()));
        }
        EXPECT_EQ(numbers_in(line), want) << line;
        if (s.contains("verdict")) {
          std::string verdict(1, ' ');  // appended: g++ 12 warns wrongly (-Wrestrict) on " " + s
          verdict += s["verdict"].get<std::string>();
          EXPECT_TRUE(line.ends_with(verdict)) << line;
        }
      }
    }
  }
}

TEST(ReportModels, ComparisonHoldsEachVerdictOnItsRowInTextAndJsonAlike) {
  // Five runs a side. B is wholly above A in workload 0 and wholly below in workload 1; in
  // workload 2 the sides overlap.
  std::vector<ResultFile> a, b;
  for (int i = 0; i < 5; ++i) {
    a.push_back(membench_run("a" + std::to_string(i) + ".txt", 3,
                             [=](int, int r) { return 60.0 + i + r; }));
    b.push_back(membench_run("b" + std::to_string(i) + ".txt", 3, [=](int w, int) {
      return (w == 0 ? 70.0 : w == 1 ? 50.0 : 61.0) + i;
    }));
  }
  const benchreport::Comparison c = benchreport::compare_runs(a, b);
  EXPECT_EQ(c.tests, 6u);
  ASSERT_EQ(c.pairs.size(), 1u);
  const auto& workloads = c.pairs[0].workloads;
  ASSERT_EQ(workloads.size(), 3u);
  // The single phase of workload 0: rank 0 at 60 to 64 against 70 to 74.
  const benchreport::ComparisonRow& first = workloads[0].rows.at(0);
  EXPECT_EQ(first.median_a, 62e6);
  EXPECT_EQ(first.median_b, 72e6);
  EXPECT_EQ(first.ratio, 72.0 / 62);
  ASSERT_TRUE(first.test);
  // Wholly apart, five a side: 2 / C(10, 5); Holm over six tests lifts the four smallest to six
  // times that.
  EXPECT_NEAR(first.test->p, 2.0 / 252, 1e-12);
  EXPECT_NEAR(first.test->adjusted_p, 12.0 / 252, 1e-12);
  const struct {
    std::size_t workload, row;
    Verdict verdict;
  } verdicts[] = {
      {0, 0, Verdict::b_better},
      {0, 1, Verdict::b_better},
      {1, 0, Verdict::a_better},
      {1, 1, Verdict::a_better},
      {2, 0, Verdict::no_significant_difference},
      {2, 1, Verdict::no_significant_difference},
  };
  for (const auto& v : verdicts) {
    const benchreport::ComparisonRow& r = workloads[v.workload].rows.at(v.row);
    ASSERT_TRUE(r.test) << v.workload << " " << r.series;
    EXPECT_EQ(r.test->verdict, v.verdict) << v.workload << " " << r.series;
  }
  EXPECT_EQ(workloads[0].rows.at(2).series, "mean");
  EXPECT_FALSE(workloads[0].rows[2].test);
  for (const auto& w : workloads) EXPECT_TRUE(w.undecided.empty()) << w.title;
  expect_same_comparison(benchreport::to_text(c), json::parse(benchreport::to_json(c)));

  // Three runs a side cannot reach p = 0.05 over six tests, however far apart.
  const std::vector<ResultFile> a3(a.begin(), a.begin() + 3), b3(b.begin(), b.begin() + 3);
  const benchreport::Comparison few = benchreport::compare_runs(a3, b3);
  for (const auto& w : few.pairs.at(0).workloads) {
    for (const auto& r : w.rows)
      if (r.test) {
        EXPECT_EQ(r.test->verdict, Verdict::too_few_runs) << w.title << " " << r.series;
      }
    EXPECT_EQ(w.undecided, (std::vector<std::string>{"single phase", "overall"})) << w.title;
    EXPECT_EQ(w.undecided_runs_a, 3u);
    EXPECT_EQ(w.undecided_runs_b, 3u);
  }
  expect_same_comparison(benchreport::to_text(few), json::parse(benchreport::to_json(few)));

  // 4 ranks on A and 5 on B: each side holds two rank counts, so neither has a partner.
  a.push_back(membench_run("a4-ranks.txt", 4, [](int, int) { return 60.0; }));
  b.push_back(membench_run("b5-ranks.txt", 5, [](int, int) { return 60.0; }));
  EXPECT_THROW(benchreport::compare_runs(a, b), benchreport::UnmatchedRunsError);
}

// Each host's row, its flag, and the flagged hosts with their workloads.
void expect_same_host_health(const std::string& text, const json& doc) {
  for (const json& p : doc["programs"]) {
    const std::string block = " of " + p["program"].get<std::string>() + ", each rank's";
    for (const json& w : p["workloads"]) {
      const auto rows = rows_under(text, block, w["title"].get<std::string>());
      EXPECT_EQ(rows.size(), 1 + w["hosts"].size());
      for (const json& h : w["hosts"]) {
        const std::string line = row(rows, h["host"].get<std::string>());
        EXPECT_EQ(numbers_in(line),
                  six({h["ranks"].get<double>(), 100 * h["median_relative_rate"].get<double>(),
                       100 * h["lowest_relative_rate"].get<double>(), h["runs_below"].get<double>(),
                       h["runs"].get<double>()}))
            << line;
        EXPECT_EQ(line.ends_with(" FLAGGED"), h["flagged"].get<bool>()) << line;
      }
    }
    const auto flagged = rows_under(text, block, "flagged hosts");
    ASSERT_EQ(flagged.size(), p["flagged"].size());
    for (std::size_t i = 0; i < flagged.size(); ++i) {
      std::string want = p["flagged"][i]["host"].get<std::string>() + ": ";
      const json& titles = p["flagged"][i]["workloads"];
      for (std::size_t t = 0; t < titles.size(); ++t)
        want += (t ? ", " : "") + titles[t].get<std::string>();
      EXPECT_EQ(flagged[i], want);
    }
  }
}

TEST(ReportModels, HostHealthFlagsTheSlowHostInTextAndJsonAlike) {
  // Six ranks on three hosts; node2's ranks (2 and 3) at 48 in two runs of three, the others
  // at 60 or 61. Rank 0 runs only the single phase, so node1 has one worker rank.
  std::vector<ResultFile> files;
  for (int i = 0; i < 3; ++i)
    files.push_back(membench_run(
        "hosts" + std::to_string(i) + ".txt", 6,
        [=](int, int r) { return (r == 2 || r == 3) && i < 2 ? 48.0 : 60.0 + r % 2; },
        [](int r) { return "node" + std::to_string(r / 2 + 1); }));
  const benchreport::HostHealth health = benchreport::check_hosts(files);
  EXPECT_TRUE(health.any_flagged());
  ASSERT_EQ(health.programs.size(), 1u);
  const benchreport::ProgramHosts& p = health.programs[0];
  ASSERT_EQ(p.workloads.size(), 3u);
  // Against the median worker, 60 in runs 0 and 1 and 61 in run 2.
  const struct {
    const char* host;
    std::size_t ranks;
    double median, lowest;
    std::size_t runs_below;
    bool flagged;
  } hosts[] = {
      {"node1", 1, 61.0 / 60, 1, 0, false},
      {"node2", 2, 0.8, 0.8, 2, true},
      {"node3", 2, 1, 60.0 / 61, 0, false},
  };
  for (const benchreport::HostWorkload& w : p.workloads) {
    ASSERT_EQ(w.hosts.size(), 3u) << w.title;
    for (std::size_t i = 0; i < 3; ++i) {
      const benchreport::HostRates& h = w.hosts[i];
      EXPECT_EQ(h.host, hosts[i].host);
      EXPECT_EQ(h.ranks, hosts[i].ranks) << h.host;
      EXPECT_DOUBLE_EQ(h.median, hosts[i].median) << h.host;
      EXPECT_DOUBLE_EQ(h.lowest, hosts[i].lowest) << h.host;
      EXPECT_EQ(h.runs, 3u) << h.host;
      EXPECT_EQ(h.runs_below, hosts[i].runs_below) << h.host;
      EXPECT_EQ(h.flagged, hosts[i].flagged) << h.host;
    }
  }
  ASSERT_EQ(p.flagged.size(), 1u);
  EXPECT_EQ(p.flagged[0].host, "node2");
  EXPECT_EQ(p.flagged[0].workloads.size(), 3u);
  // Across the workloads: node2 worst at 0.8, then node3 at 1, node1 at 61 / 60.
  const benchreport::HostsAcross across = benchreport::hosts_across(p);
  ASSERT_EQ(across.hosts.size(), 3u);
  EXPECT_EQ(across.hosts[1].host, "node2");
  EXPECT_DOUBLE_EQ(across.hosts[1].worst, 0.8);
  EXPECT_TRUE(across.hosts[1].flagged);
  EXPECT_FALSE(across.hosts[0].flagged);
  EXPECT_EQ(across.worst_first, (std::vector<std::size_t>{1, 2, 0}));
  expect_same_host_health(benchreport::to_text(health), json::parse(benchreport::to_json(health)));

  const benchreport::HostHealth healthy =
      benchreport::check_hosts({membench_run("even.txt", 4, [](int, int) { return 60.0; })});
  EXPECT_FALSE(healthy.any_flagged());
  expect_same_host_health(benchreport::to_text(healthy),
                          json::parse(benchreport::to_json(healthy)));
}

// Each host once across the workloads, in natural order: null where it ran none, its worst the
// lowest of its medians, flagged when it is in any; worst first, a tie in natural order.
TEST(ReportModels, HostsAcrossWorkloadsWorstFirst) {
  const auto rates = [](const char* host, double median, bool flagged) {
    benchreport::HostRates h;
    h.host = host;
    h.median = h.lowest = median;
    h.flagged = flagged;
    return h;
  };
  benchreport::ProgramHosts p;
  p.workloads.push_back({"Low speeds:", "", "", 1, {rates("node2", 0.95, false)}, {}});
  p.workloads.push_back(
      {"High speeds:",
       "",
       "",
       1,
       {rates("node2", 0.85, true), rates("node10", 0.95, false), rates("cn1", 1.1, false)},
       {}});
  const benchreport::HostsAcross across = benchreport::hosts_across(p);
  ASSERT_EQ(across.hosts.size(), 3u);
  const struct {
    const char* host;
    bool in_first;
    double worst;
    bool flagged;
  } want[] = {
      {"cn1", false, 1.1, false}, {"node2", true, 0.85, true}, {"node10", false, 0.95, false}};
  for (std::size_t i = 0; i < 3; ++i) {
    const benchreport::HostAcross& h = across.hosts[i];
    EXPECT_EQ(h.host, want[i].host);
    ASSERT_EQ(h.workloads.size(), 2u) << h.host;
    EXPECT_EQ(h.workloads[0] != nullptr, want[i].in_first) << h.host;
    ASSERT_NE(h.workloads[1], nullptr) << h.host;
    EXPECT_EQ(h.workloads[1]->host, want[i].host);
    EXPECT_EQ(h.worst, want[i].worst) << h.host;
    EXPECT_EQ(h.flagged, want[i].flagged) << h.host;
  }
  EXPECT_EQ(across.worst_first, (std::vector<std::size_t>{1, 2, 0}));
  // A tie keeps the natural order.
  p.workloads[1].hosts[0].median = 0.95;
  EXPECT_EQ(benchreport::hosts_across(p).worst_first, (std::vector<std::size_t>{1, 2, 0}));
}

// A run's binding from its ranks' CPUs and their hosts' online CPUs, known answers.
TEST(ReportModels, BindingFromTheRanksCpus) {
  struct Rank {
    const char* host;
    std::optional<std::string> cpus, online;
  };
  const struct {
    std::vector<Rank> ranks;
    const char* binding;
  } cases[] = {
      // One rank that may run on all its host's CPUs is enough.
      {{{"a", "0", "0-7"}, {"a", "0-7", "0-7"}}, "ranks unbound"},
      {{{"a", "0-3", "0-1,2-3"}}, "ranks unbound"},  // lists that meet are one range
      {{{"a", "0-8", "0-7"}}, "ranks unbound"},
      // The same CPU on two hosts is not shared.
      {{{"a", "0", "0-7"}, {"a", "1", "0-7"}, {"b", "0", "0-3"}}, "one CPU each"},
      {{{"a", "0-1", "0-7"}, {"a", "1-2", "0-7"}}, "ranks sharing CPUs"},
      {{{"a", "0,5", "0-7"}, {"a", "1-4,5", "0-7"}}, "ranks sharing CPUs"},
      {{{"a", "0-1,4-5", "0-7"}, {"a", "2-3,6-7", "0-7"}, {"b", "0-3", "0-7"}}, "4 CPUs each"},
      {{{"a", "0", "0-7"}, {"a", "1-3", "0-7"}}, "1 to 3 CPUs each"},
      {{{"a", "0", "0-7"}, {"a", std::nullopt, "0-7"}}, "binding unknown"},
      {{{"a", "0", std::nullopt}, {"a", "1", "0-7"}}, "binding unknown"},
      {{{"a", "0", std::nullopt}, {"b", "0-3", "0-3"}}, "ranks unbound"},
  };
  for (const auto& c : cases) {
    benchreport::RunRecord record;
    for (const Rank& r : c.ranks)
      record.ranks.push_back({static_cast<int>(record.ranks.size()), r.host, r.cpus, r.online,
                              std::nullopt, std::nullopt});
    EXPECT_EQ(benchreport::binding_text(benchreport::binding_of(record)), c.binding)
        << c.ranks[0].cpus.value_or("null") << " ...";
  }
}

}  // namespace
