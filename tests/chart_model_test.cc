// The chart's model of files made by the tests' own templates: the drawing mode each size calls
// for, the value axis, the host marks and the outliers, against answers worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "chart_model.h"
#include "result_parser.h"
#include "support/report_files.h"
#include "support/synthetic_files.h"

using namespace test_support;
using benchreport::ChartMode;
using benchreport::ChartModel;
using benchreport::ChartPanel;

namespace {

std::string four_a_host(int r) { return "node" + std::to_string(r / 4 + 1); }

ChartModel membench_model(int ranks, const Rates& rates, const HostOfRank& hosts = four_a_host) {
  return benchreport::chart_model(
      benchreport::parse_result_file("run.txt", membench_file(ranks, rates, hosts)));
}

struct ModeCase {
  int ranks;
  Rates rates;
  ChartMode mode;
  std::size_t drawn;  // bars, or host marks
  double axis_top, axis_step;
};

// Four ranks a host: rank r on node r / 4 + 1, so ranks 1 to 255 on 64 hosts, 1 to 259 on 65.
// The axis reaches 1.12 times the highest rate, rounded up to a step of 1, 2, 2.5 or 5 times a
// power of ten that gives about five ticks: 60 * 1.12 = 67.2, step 20, top 80.
TEST(ChartModel, ChoosesTheModeBySizeAndRoundsTheAxis) {
  const auto flat = [](int, int) { return 60.0; };
  const ModeCase cases[] = {
      {2, flat, ChartMode::bars, 1, 80, 20},
      // Rank 0 at 100 sets the axis: 112, step 25, top 125.
      {32, [](int, int r) { return r == 0 ? 100.0 : 60.0; }, ChartMode::bars, 31, 125, 25},
      // 32 workers are the most bars; a worker at 70 sets the axis: 78.4, step 20, top 80.
      {33, [](int, int r) { return r == 7 ? 70.0 : 60.0; }, ChartMode::bars, 32, 80, 20},
      {34, flat, ChartMode::host_marks, 9, 80, 20},
      // 0.56: step 0.2, top 0.6.
      {256, [](int, int) { return 0.5; }, ChartMode::host_marks, 64, 0.6, 0.2},
      {260, flat, ChartMode::distribution, 65, 80, 20},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.ranks);
    const ChartModel model = membench_model(c.ranks, c.rates);
    EXPECT_EQ(model.program, "membench");
    EXPECT_EQ(model.ranks, c.ranks);
    ASSERT_EQ(model.panels.size(), 3u);
    for (const ChartPanel& p : model.panels) {
      EXPECT_EQ(p.mode, c.mode) << p.title;
      EXPECT_EQ(p.workers.size(), static_cast<std::size_t>(c.ranks - 1));
      EXPECT_EQ(c.mode == ChartMode::bars ? p.workers.size() : p.hosts.size(), c.drawn);
      EXPECT_DOUBLE_EQ(p.axis.top, c.axis_top) << p.title;
      EXPECT_DOUBLE_EQ(p.axis.step, c.axis_step) << p.title;
    }
  }
}

// node2 (ranks 4 to 7) at 61, 62, 64 and 70; node3's rank 8 infinite, left out of its mark.
// In the distribution node5 (ranks 16 to 19, median 41.5) comes first, then node9 at 50.
TEST(ChartModel, HostMarksGiveTheirRanksMinimumMedianAndMaximum) {
  const auto rates = [](int, int r) {
    const double node2[] = {61, 62, 64, 70};
    if (r >= 4 && r < 8) return node2[r - 4];
    if (r == 8) return double(INFINITY);
    if (r >= 16 && r < 20) return 24.0 + r;
    if (r >= 32 && r < 36) return 50.0;
    return 60.0;
  };
  const ChartPanel marks = membench_model(256, rates).panels[0];
  ASSERT_EQ(marks.mode, ChartMode::host_marks);
  ASSERT_EQ(marks.hosts.size(), 64u);
  EXPECT_EQ(marks.hosts[0].host, "node1");
  EXPECT_EQ(marks.hosts[0].ranks, 3u);
  const benchreport::ChartHostMark& node2 = marks.hosts[1];
  EXPECT_EQ(node2.host, "node2");
  EXPECT_EQ(node2.ranks, 4u);
  EXPECT_DOUBLE_EQ(node2.min, 61);
  EXPECT_DOUBLE_EQ(node2.median, 63);
  EXPECT_DOUBLE_EQ(node2.max, 70);
  EXPECT_EQ(marks.hosts[2].ranks, 3u);
  EXPECT_TRUE(std::isinf(marks.workers[7].rate));
  EXPECT_DOUBLE_EQ(marks.axis.top, 80);

  const ChartPanel spread = membench_model(260, rates).panels[0];
  ASSERT_EQ(spread.mode, ChartMode::distribution);
  ASSERT_EQ(spread.hosts.size(), 65u);
  EXPECT_EQ(spread.hosts[0].host, "node5");
  EXPECT_DOUBLE_EQ(spread.hosts[0].min, 40);
  EXPECT_DOUBLE_EQ(spread.hosts[0].median, 41.5);
  EXPECT_DOUBLE_EQ(spread.hosts[0].max, 43);
  EXPECT_EQ(spread.hosts[1].host, "node9");
  for (std::size_t i = 1; i < spread.hosts.size(); ++i)
    EXPECT_LE(spread.hosts[i - 1].median, spread.hosts[i].median);
}

// Ranks 1 to 12 at 39 down to 28, the other 27 workers at 60: the median worker is 60, and the
// twelve below 54 are outliers, rank 12 the slowest; ten are named, two more counted.
TEST(ChartModel, OutliersAreTheSlowestFirstTenNamed) {
  const ChartModel model =
      membench_model(40, [](int, int r) { return r >= 1 && r <= 12 ? 40.0 - r : 60.0; });
  for (const ChartPanel& p : model.panels) {
    SCOPED_TRACE(p.title);
    EXPECT_DOUBLE_EQ(p.median_worker, 60);
    ASSERT_EQ(p.outliers.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(p.outliers[i].rank, static_cast<int>(12 - i));
      EXPECT_EQ(p.outliers[i].host, four_a_host(p.outliers[i].rank));
      EXPECT_DOUBLE_EQ(p.outliers[i].rate, 28.0 + static_cast<double>(i));
      EXPECT_EQ(p.outliers[i].printed, std::to_string(28 + i));
    }
    EXPECT_EQ(p.more_outliers, 2u);
  }
  // All at 60: none.
  const ChartPanel even = membench_model(40, [](int, int) { return 60.0; }).panels[0];
  EXPECT_TRUE(even.outliers.empty());
  EXPECT_EQ(even.more_outliers, 0u);
}

// procbench's Effective Frequency has neither a single phase nor a line per worker.
TEST(ChartModel, AWorkloadWithoutWorkersHasItsMeanAndOverallOnly) {
  const std::string text = synthetic_result_file(
      procbench, 3, [](int, int) { return 2.0; }, four_a_host);
  const ChartModel model =
      benchreport::chart_model(benchreport::parse_result_file("run.txt", text));
  ASSERT_EQ(model.panels.size(), 4u);
  const ChartPanel& p = model.panels[0];
  EXPECT_EQ(p.mode, ChartMode::no_workers);
  EXPECT_FALSE(p.single_phase);
  EXPECT_TRUE(p.mean && p.overall);
  EXPECT_TRUE(p.workers.empty() && p.hosts.empty() && p.outliers.empty());
  EXPECT_TRUE(std::isnan(p.median_worker));
  EXPECT_EQ(model.panels[1].mode, ChartMode::bars);
  EXPECT_TRUE(model.panels[1].single_phase);
}

}  // namespace

namespace {

struct BulkCase {
  const char* what;
  int ranks;
  Rates rates;
  double axis_top;
  std::vector<int> beyond;  // ranks above the axis, fastest first
};

// The workers' upper quartile is 60 and the axis shows up to twice it: 120. A rate above does
// not stretch it and is listed; one below does (110 * 1.12 = 123.2: step 25, top 125). With one
// bar at 3000 the mean, 151.875, is above too; with 110 it is 61.5625.
TEST(ChartModel, TheAxisShowsTheBulkAndListsTheRatesAboveIt) {
  const BulkCase cases[] = {
      {"one fast bar", 33, [](int, int r) { return r == 9 ? 3000.0 : 60.0; }, 80, {9}},
      {"within the reach", 33, [](int, int r) { return r == 9 ? 110.0 : 60.0; }, 125, {}},
      {"rank 0 far above", 33, [](int, int r) { return r == 0 ? 500.0 : 60.0; }, 80, {}},
      {"two fast hosts' ranks",
       256,
       [](int, int r) { return r == 130 ? 700.0
                               : r == 7 ? 900.0
                                        : 60.0; },
       80,
       {7, 130}},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const ChartPanel& p : membench_model(c.ranks, c.rates).panels) {
      EXPECT_DOUBLE_EQ(p.axis.top, c.axis_top);
      std::vector<int> beyond;
      for (const benchreport::ChartWorker& w : p.beyond) beyond.push_back(w.rank);
      EXPECT_EQ(beyond, c.beyond);
    }
  }
}

// node3 (ranks 8 to 11) at half the others' rate: benchreport hosts flags it, and the chart marks
// its workers, its mark and its outliers; in a distribution it comes first, marked.
TEST(ChartModel, MarksTheHostsThatHostsFlags) {
  const auto rates = [](int, int r) { return r >= 8 && r < 12 ? 30.0 : 60.0; };
  const ChartModel model = membench_model(16, rates);
  EXPECT_TRUE(model.any_flagged);
  EXPECT_EQ(model.flag_threshold, 0.9);
  const ChartPanel bars = model.panels[0];
  ASSERT_EQ(bars.mode, ChartMode::bars);
  EXPECT_EQ(bars.outlier_share, 0.9);
  EXPECT_EQ(bars.flagged_hosts, std::vector<std::string>{"node3"});
  for (const benchreport::ChartWorker& w : bars.workers)
    EXPECT_EQ(w.flagged, w.rank >= 8 && w.rank < 12) << w.rank;
  ASSERT_EQ(bars.outliers.size(), 4u);
  for (const benchreport::ChartWorker& w : bars.outliers) EXPECT_TRUE(w.flagged) << w.rank;
  for (const benchreport::ChartHostMark& m : bars.hosts) EXPECT_EQ(m.flagged, m.host == "node3");

  const ChartPanel spread = membench_model(260, rates).panels[0];
  ASSERT_EQ(spread.mode, ChartMode::distribution);
  EXPECT_EQ(spread.hosts[0].host, "node3");
  EXPECT_TRUE(spread.hosts[0].flagged);
  EXPECT_EQ(std::count_if(spread.hosts.begin(), spread.hosts.end(),
                          [](const benchreport::ChartHostMark& m) { return m.flagged; }),
            1);
  // All at one rate: none.
  const ChartModel even = membench_model(16, [](int, int) { return 60.0; });
  EXPECT_TRUE(even.panels[0].flagged_hosts.empty());
  EXPECT_FALSE(even.any_flagged);
}

}  // namespace
