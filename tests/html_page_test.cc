// The report page's pieces without a browser: escaping, the colour scale's steps, the history plot
// of a hand-made series, the heat map's folding beyond 64 hosts, and html's command line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>

#include "history_plot_renderer.h"
#include "heat_map_renderer.h"
#include "report_page.h"
#include "html_renderer.h"
#include "html_text.h"
#include "result_parser.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(HtmlText, EscapesMarkupAndKeepsEveryByteAsText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
      {"node\xff", "node\xc3\xbf"},  // a byte that is not UTF-8: the character of its value
      {"rack 3 / gpu-07", "rack 3 / gpu-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(benchreport::html_escaped(c.in), c.out) << c.in;
  EXPECT_EQ(benchreport::data_number(0.1), "0.1");
  EXPECT_EQ(benchreport::data_number(1913160000), "1913160000");
  EXPECT_EQ(benchreport::data_number(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(benchreport::data_number(std::nan("")), "null");
}

TEST(HtmlHeatMap, StepsStartAtTheirBounds) {
  const struct {
    double relative;
    std::size_t step;
  } cases[] = {{0, 0}, {0.49, 0}, {0.5, 1}, {0.8999, 3}, {0.9, 4}, {1, 6}, {1.05, 7}, {20, 7}};
  for (const auto& c : cases) EXPECT_EQ(benchreport::heat_step(c.relative), c.step) << c.relative;
}

TEST(HistoryPlot, DrawsTheRunsAndMarksEachChange) {
  benchreport::PlotSeries s{"membench", "Low speeds:", "Millions Executions/sec.", 1e6, {}, {}, {}};
  s.times = {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04", "2026-12-05", "2026-12-06"};
  s.values = {100e6, 102e6, std::nan(""), 75e6, 76e6, 74e6};
  s.changes = {{3, -0.25, 0.002}, {9, 0.1, 0.01}};  // the second beyond the runs: not drawn
  const std::string svg = benchreport::render_history_plot(s);
  EXPECT_TRUE(svg.starts_with("<svg")) << svg;
  EXPECT_NE(svg.find("<title>membench: Low speeds: over 6 runs (Millions Executions/sec.)"),
            std::string::npos);
  // 5 finite runs: the line joins them, each a point with its value; the NaN is left out.
  EXPECT_EQ(count(svg, "<circle"), 5u);
  EXPECT_NE(svg.find("data-value=\"7.5e+07\""), std::string::npos);
  EXPECT_EQ(svg.find("data-value=\"null\""), std::string::npos);
  std::smatch line;
  ASSERT_TRUE(std::regex_search(svg, line, std::regex("<polyline[^>]*points=\"([^\"]*)\"")));
  EXPECT_EQ(count(line[1], ","), 5u);
  // One change, between the third and fourth run (x 70 + 550 * 2.5 / 5), labelled -25 %.
  EXPECT_EQ(count(svg, "class=\"h-change\""), 1u);
  EXPECT_NE(svg.find("data-index=\"3\" data-relative=\"-0.25\" data-p=\"0.002\""),
            std::string::npos);
  EXPECT_NE(svg.find("x1=\"345.0\""), std::string::npos);
  EXPECT_NE(svg.find("-25 % (p 0.002)"), std::string::npos);
  // The highest value, 102, sets the axis at 112.2; its half is a tick.
  EXPECT_NE(svg.find(">56.1</text>"), std::string::npos);

  // On the page, a section of its own after the hosts, a plot per series of the history.
  benchreport::History history;
  benchreport::HistoryWorkload w{
      "Low speeds:", "executions/s", "Millions Executions/sec.", 1e6, {}, {}};
  for (std::size_t i = 0; i < s.times.size(); ++i)
    w.runs.push_back({s.times[i], "", "", {}, {}, {}, {}});
  benchreport::HistorySeries median{"median worker", {}, {{3, 101e6, 75e6, -0.25, 0.002}}};
  for (double v : s.values)
    median.values.push_back(std::isfinite(v) ? std::optional(v) : std::nullopt);
  w.series.push_back(median);
  history.groups.push_back({"membench", "2022.02.17", 3, {}, {w}});
  const std::vector<benchreport::PlotSeries> plots = benchreport::history_plots(history);
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(plots[0].group, "membench 2022.02.17 with 3 ranks");
  EXPECT_EQ(plots[0].title, "Low speeds: median worker");
  ASSERT_EQ(plots[0].changes.size(), 1u);
  EXPECT_EQ(plots[0].changes[0].index, 3u);
  EXPECT_TRUE(std::isnan(plots[0].values[2]));
  benchreport::ReportPage page;
  page.history = history;
  const std::string html = benchreport::render_html(page);
  EXPECT_LT(html.find("<section id=\"hosts\">"), html.find("<section id=\"history\">"));
  EXPECT_NE(html.find(benchreport::render_history_plot(plots[0])), std::string::npos);

  s.values = {std::nan(""), std::nan("")};
  EXPECT_NE(benchreport::render_history_plot(s).find("no finite value"), std::string::npos);
}

TEST(HtmlPage, EscapesHostNamesAndFoldsManyHostsBelowTheWorst) {
  // 100 hosts, a rank each beyond rank 0; three slow ones, the third of them named with markup.
  const std::string evil = "<img src=x onerror=alert(1)>";
  const HostOfRank hosts = [&](int r) { return r == 41 ? evil : node_of_rank(r); };
  const auto rates = [](int, int r) { return r == 41 || r == 7 || r == 88 ? 20.0 : 60.0; };
  const auto file = benchreport::parse_result_file("run<1>.txt", membench_file(101, rates, hosts));
  const std::string page = benchreport::render_html(benchreport::report_page({file}, {}));
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\">&lt;img src=x onerror=alert(1)&gt;</th>"),
            std::string::npos);
  EXPECT_NE(page.find("run&lt;1&gt;.txt"), std::string::npos);
  EXPECT_EQ(page.find("run<1>"), std::string::npos);
  // The worst 32 first, the three slow hosts at their top; all 100 worker hosts folded beneath
  // (rank 0's is not known: the file has neither a record nor the programs' name).
  const auto worst = page.find("hm-worst"), details = page.find("<details>");
  ASSERT_NE(worst, std::string::npos);
  ASSERT_LT(worst, details);
  const std::string worst_table = page.substr(worst, page.find("</table>", worst) - worst);
  EXPECT_EQ(count(worst_table, "<tr class=\"hm-row"), 32u);
  EXPECT_EQ(count(worst_table, "<tr class=\"hm-row flagged\""), 3u);
  EXPECT_GT(worst_table.find("<tr class=\"hm-row\""),
            worst_table.rfind("<tr class=\"hm-row flagged"))
      << "the flagged hosts come first";
  EXPECT_EQ(count(page.substr(details), "<tr class=\"hm-row"), 100u);
}

TEST(BenchreportHtml, WritesThePageAndRefusesWhatCannotWork) {
  TempDir dir;
  const auto a = write_runs_with_records(dir, "a",
                                         {membench_run_files(3, [](int, int) { return 60.0; }),
                                          membench_run_files(3, [](int, int) { return 61.0; })});
  const auto b = write_runs_with_records(dir, "b",
                                         {membench_run_files(3, [](int, int) { return 40.0; }),
                                          membench_run_files(3, [](int, int) { return 41.0; })});
  JobResult r =
      run_benchreport({"html", a[0], a[1], "--", b[0], b[1], "-o", "page.html"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string page = read_file(dir.path() + "/page.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("<section id=\"comparison\">"), std::string::npos);
  EXPECT_EQ(count(page, "<figure class=\"pg-chart\">"), 4u);
  EXPECT_NE(page.find("Open MPI v4.1.4"), std::string::npos);  // from the records
  // Its policy runs its one script by its digest, never inline text it does not know, and lets
  // no injected <base> or <form> send anything anywhere.
  static const std::regex policy(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page, m, policy));
  const std::string directives = "; " + m[1].str() + ";";
  EXPECT_EQ(count(page, "<script>"), 1u);
  // The digest of the script's text as openssl gives it, in base64.
  const std::size_t opens = page.find("<script>") + 8;
  write(dir.path() + "/script.js", page.substr(opens, page.find("</script>") - opens));
  const JobResult digest =
      run_job({"sh", "-c", "openssl dgst -sha256 -binary script.js | base64"},
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
  ASSERT_EQ(digest.exit_status, 0) << digest.err;
  const std::string hash = digest.out.substr(0, digest.out.find('\n'));
  EXPECT_NE(directives.find("; script-src 'sha256-" + hash + "';"), std::string::npos)
      << directives;
  for (const char* directive : {"; base-uri 'none';", "; form-action 'none';"})
    EXPECT_NE(directives.find(directive), std::string::npos) << directives;

  // Options after B in each form CLI11 takes them, --keep-going among B's files.
  const std::vector<std::string> after_b[] = {
      {"-op1.html"}, {"--output=p2.html"}, {"--output", "p3.html"}, {"-o", "p4.html", "--keep-going"},
      {"--keep-going", "-o", "p5.html"}};
  for (std::size_t i = 0; i < std::size(after_b); ++i) {
    r = run_benchreport(concat({"html", a[0], a[1], "--", b[0], b[1]}, after_b[i]), dir.path());
    ASSERT_EQ(r.exit_status, 0) << after_b[i][0] << ": " << r.err;
    const std::string written = read_file(dir.path() + "/p" + std::to_string(i + 1) + ".html");
    EXPECT_EQ(count(written, "<figure class=\"pg-chart\">"), 4u) << after_b[i][0];
  }
  // And compare's, its sides named in a value joined to its option.
  r = run_benchreport({"compare", a[0], a[1], "--", b[0], b[1], "--names=old,new", "--json"},
                      dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\"new\""), std::string::npos) << r.out;

  r = run_benchreport({"html", a[0], "-o", "-"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.find("id=\"comparison\""), std::string::npos);
  EXPECT_NE(r.out.find("</html>"), std::string::npos);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"html", a[0], "-o", a[0]}, "it is the input"},
      {{"html", a[0], "-o", record_name(a[0])}, "it is the input"},
      {{"html", a[0], "--", "-o", "x.html"}, "html: no files after \"--\""},
      {{"html", a[0]}, "--output is required"},
  };
  for (const auto& c : refused) {
    r = run_benchreport(c.args, dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.html"));
}

TEST(HtmlPage, OneRankWhoseHostNoOneNamesGetsNoEmptyHeatMap) {
  // One rank: no worker, and rank 0's host is not known (no record, not the programs' name).
  const auto file = benchreport::parse_result_file(
      "one.txt", membench_file(
                     1, [](int, int) { return 50.0; }, node_of_rank));
  const std::string page = benchreport::render_html(benchreport::report_page({file}, {}));
  EXPECT_NE(page.find("No run names a host."), std::string::npos);
  EXPECT_EQ(page.find("<table class=\"heat"), std::string::npos);
  EXPECT_NE(page.find("with 1 rank, 1 run</h3>"), std::string::npos);
}

// A cell shows its median in whole per cent, with more digits where rounding would carry it to
// the other side of the threshold: a median below it never reads at or above it, and one at or
// above it never reads below it, whether its host is flagged or not (too few runs).
TEST(HtmlHeatMap, ACellReadsOnTheSideOfTheThresholdItsMedianIsOn) {
  const struct {
    double median, threshold;
    const char* shown;
  } cases[] = {
      {0.5, 0.9, "50"},       {1.0, 0.9, "100"},    {0.896, 0.9, "89.6"},
      {0.8996, 0.9, "89.96"}, {0.9, 0.9, "90"},     {0.904, 0.9, "90"},
      {0.904, 0.903, "90.4"}, {0.95, 0.9504, "95"}, {0.8999999, 0.9, "89.99999"},
  };
  for (const auto& c : cases) {
    for (bool judged : {true, false}) {
      benchreport::ProgramHosts p{"membench", {}, 3, judged, {}, {}, {}, {}};
      benchreport::HostRates h;
      h.host = "node1";
      h.median = h.lowest = c.median;
      h.flagged = judged && c.median < c.threshold;
      p.workloads.push_back(
          {"Low speeds:", "executions/s", "Millions Executions/sec.", 1e6, {h}, {}});
      p.workloads.back().threshold = c.threshold;
      const std::string html = benchreport::render_heat_map(p);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(html, m, std::regex("<td class=\"hm-[^>]*>([^<]*)</td>")));
      EXPECT_EQ(m[1], c.shown) << c.median << " against " << c.threshold;
    }
  }
}

// The order control stands before the table of all hosts that it orders; beyond 64 hosts that
// is the folded one, after the worst hosts, which are always worst first.
TEST(HtmlHeatMap, TheOrderControlStandsWithTheTableItOrders) {
  for (int hosts : {8, 100}) {
    SCOPED_TRACE(std::to_string(hosts) + " hosts");
    const auto file = benchreport::parse_result_file(
        "run.txt", membench_file(hosts + 1, [](int, int r) { return r == 3 ? 20.0 : 60.0; }));
    const std::string page = benchreport::render_html(benchreport::report_page({file}, {}));
    ASSERT_EQ(count(page, "class=\"hm-sort\""), 1u);
    const auto control = page.find("class=\"hm-sort\""), all = page.find("heat hm-all");
    EXPECT_LT(control, all);
    EXPECT_EQ(page.find("<table", control), all - std::string("<table class=\"").size());
    const auto worst = page.find("heat hm-worst");
    if (hosts > 64) {
      EXPECT_LT(worst, control);
    }
  }
}

// The page opens with its verdicts, before any table: the hosts flagged, B significantly below A,
// what could not be judged and why, or that all is well.
TEST(HtmlPage, OpensWithAnOverviewOfItsVerdicts) {
  // Rates of 4 ranks, each on a host of its own, in run i; rank 3 at half when `slow`.
  const auto runs = [](int count, double base, bool slow) {
    std::vector<benchreport::ResultFile> files;
    for (int i = 0; i < count; ++i)
      files.push_back(benchreport::parse_result_file(
          "run" + std::to_string(i) + ".txt",
          membench_file(4, [=](int, int r) { return (base + i) * (slow && r == 3 ? 0.5 : 1); })));
    return files;
  };
  const struct {
    const char* label;
    std::vector<benchreport::ResultFile> a, b;
    std::vector<std::string> shown;
  } cases[] = {
      {"all well", runs(2, 60, false), {}, {"All is well: no host is flagged.</li>"}},
      {"all well, compared",
       runs(5, 60, false),
       runs(5, 60.5, false),
       {"All is well: no host is flagged, and B is not significantly below A in any of the 6 "
        "tests.</li>"}},
      {"a slow host",
       runs(2, 60, true),
       {},
       {"membench: 1 host flagged, below 90 % of their runs' median worker: node3</li>"}},
      // 5 runs against 5: each of the 6 tests reaches p 2/252, 6 times that after Holm; the
      // medians are 62 and 42.
      {"B below A",
       runs(5, 60, false),
       runs(5, 40, false),
       {"B is significantly below A (after Holm) in 6 of 6 tests:",
        "<li>membench with 4 ranks, Low speeds: overall: B/A 0.677419 (-32.2581 %)</li>"}},
      {"no host named",
       {benchreport::parse_result_file("one.txt", membench_file(1, [](int, int) { return 50.0; }))},
       {},
       {"membench: its hosts are not judged, no run names a host</li>"}},
      {"too few runs",
       runs(2, 60, false),
       runs(2, 40, false),
       {"Not judged, 6 of 6 tests:",
        "<li>membench with 4 ranks, Power of Memory Allocation. single phase: too few runs to "
        "decide (2 and 2 with a finite value)</li>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string page = benchreport::render_html(benchreport::report_page(c.a, c.b));
    const auto overview = page.find("<section id=\"overview\">");
    ASSERT_NE(overview, std::string::npos);
    EXPECT_LT(overview, page.find("<table"));
    const std::string section = page.substr(overview, page.find("</section>", overview) - overview);
    for (const std::string& text : c.shown)
      EXPECT_NE(section.find(text), std::string::npos) << text << "\nin\n" << section;
    EXPECT_EQ(section.find("All is well") != std::string::npos,
              c.shown[0].find("All is well") != std::string::npos)
        << section;
  }
}
