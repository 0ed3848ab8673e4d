// Change points in a history of runs: false alarms and detection over synthetic series with the
// noise measured on the development machine, and the cases that must not (or must) be a change.
#include "change_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using benchreport::change_points;
using benchreport::ChangePointOptions;

// splitmix64, so that every platform draws the same series from a seed.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double normal() {                                                           // Box-Muller
    return std::sqrt(-2 * std::log(1 - uniform())) * std::cos(6.283185307179586 * uniform());
  }

 private:
  std::uint64_t state_;
};

// Run-to-run noise as a factor on a level: log-normal with a coefficient of variation, or drawn
// from measured values (each run's figure over the median of its 18 runs).
struct Noise {
  std::string name;
  double cv = 0;
  std::vector<double> measured;
  double draw(Generator& g) const {
    if (measured.empty()) return std::exp(std::sqrt(std::log(1 + cv * cv)) * g.normal());
    return measured[g.next() % measured.size()];
  }
};

// 18 runs each of procbench_small and membench_small, 2 ranks, on a shared machine under load
// (load average 10 to 24 on 15 cores). The quiet runs spread by about 4 % (1.4826 MAD / median);
// one run in five is 25 to 40 % slow.
const std::vector<Noise>& measured_noises() {
  static const std::vector<Noise> noises = {
      {"procbench Logic Streaming single phase (CV 15 %)",
       0,
       {1.0229, 0.9979, 0.8825, 1.0513, 1.0241, 0.9779, 1.0337, 0.6493, 0.6053, 0.9987, 1.0094,
        0.9690, 1.0216, 1.0219, 0.6729, 0.9748, 1.0013, 1.0079}},
      {"procbench Float Streaming single phase (CV 11 %)",
       0,
       {1.0392, 1.0115, 1.0074, 1.1257, 1.0295, 0.9722, 0.9933, 0.7508, 0.7827, 1.1407, 0.8805,
        0.8947, 1.0022, 0.8674, 0.8335, 1.0288, 1.0107, 0.9978}},
      {"procbench Integer Streaming median worker (CV 22 %)",
       0,
       {1.2245, 0.8078, 1.2200, 1.2281, 0.8103, 0.7592, 0.7810, 0.8139, 0.7570, 0.7686, 1.1847,
        0.7678, 0.8153, 1.2263, 1.2223, 1.2150, 1.2242, 1.2144}},
      {"membench High speeds single phase (CV 25 %)",
       0,
       {0.9746, 0.8889, 1.0254, 1.0817, 0.8777, 0.0547, 0.9129, 1.0951, 1.0537, 0.9561, 0.8904,
        0.8859, 1.0731, 1.1018, 1.0821, 1.0763, 0.8555, 1.0529}},
      {"membench Low speeds median worker (CV 38 %)",
       0,
       {0.8924, 0.9142, 0.9247, 1.4252, 0.7585, 0.1090, 0.2673, 1.4145, 1.3113, 1.4180, 0.9164,
        1.2069, 1.5143, 1.4289, 1.0089, 0.9911, 1.4135, 0.9898}},
      // 20 runs of the whole membench, 2 ranks bound to two cores, the machine quiet (load
      // average under 5 on 15 cores).
      {"membench High speeds single phase, quiet (CV 8 %)",
       0,
       {0.9744, 0.8831, 0.8762, 1.0461, 0.9842, 1.0158, 1.0237, 0.9683, 1.0346, 1.0230,
        1.0546, 0.7941, 1.0546, 0.9758, 1.0905, 0.9349, 1.0330, 0.8376, 1.0673, 0.8806}},
      {"membench High speeds median worker, quiet (CV 9 %)",
       0,
       {1.1115, 0.8538, 0.8806, 1.0065, 0.9449, 1.0628, 0.8975, 0.8749, 1.0650, 1.0570,
        0.8738, 0.8895, 1.0255, 0.9176, 1.0821, 1.0473, 1.0573, 1.0134, 0.8749, 0.9935}},
      {"membench Low speeds median worker, quiet (CV 15 %)",
       0,
       {0.8985, 0.7857, 1.2400, 1.0375, 0.9193, 1.0102, 1.0210, 0.8064, 0.9050, 1.2267,
        0.7954, 1.0019, 1.1060, 0.8509, 1.0419, 1.1209, 1.2779, 0.9981, 0.7880, 0.8275}},
  };
  return noises;
}

// The quiet runs' spread alone, as log-normal noise.
const Noise quiet{"log-normal, CV 5 % (the quiet runs)", 0.05, {}};

// `levels[i]` times noise, run by run.
std::vector<double> noisy(const std::vector<double>& levels, const Noise& noise, Generator& g) {
  std::vector<double> series;
  for (const double level : levels) series.push_back(level * noise.draw(g));
  return series;
}

std::vector<double> steps(std::initializer_list<std::pair<std::size_t, double>> runs) {
  std::vector<double> levels;
  for (const auto& [count, level] : runs) levels.insert(levels.end(), count, level);
  return levels;
}

constexpr int series_count = 1000;

TEST(ChangePoints, UnchangedSeriesRarelyReportAChange) {
  std::vector<Noise> noises = measured_noises();
  noises.push_back(quiet);
  const std::vector<double> flat = steps({{20, 1.0}});
  for (const Noise& noise : noises) {
    Generator g(20261222);
    int alarms = 0;
    for (int i = 0; i < series_count; ++i) alarms += !change_points(noisy(flat, noise, g)).empty();
    const double rate = static_cast<double>(alarms) / series_count;
    std::printf("false alarms, %s: %.1f %%\n", noise.name.c_str(), 100 * rate);
    EXPECT_LE(rate, 0.01) << noise.name;
  }
}

// How often the step from 12 runs at one level to 8 at 20 % lower is found at run 12 +- 1.
double detection_rate(const Noise& noise) {
  Generator g(7);
  const std::vector<double> levels = steps({{12, 1.0}, {8, 0.8}});
  int found = 0;
  for (int i = 0; i < series_count; ++i) {
    bool near = false;
    for (const auto& change : change_points(noisy(levels, noise, g)))
      near = near || (change.first_after >= 11 && change.first_after <= 13);
    found += near;
  }
  return static_cast<double>(found) / series_count;
}

TEST(ChangePoints, StepOfTwentyPercentIsFoundWhereItIs) {
  const double rate = detection_rate(quiet);
  std::printf("detection, %s: %.1f %%\n", quiet.name.c_str(), 100 * rate);
  EXPECT_GE(rate, 0.95);
  // With the slow runs mixed in no rank test can be that sure; the figures are for the record.
  for (const Noise& noise : measured_noises())
    std::printf("detection, %s: %.1f %%\n", noise.name.c_str(), 100 * detection_rate(noise));
}

// A fixed pattern of small deviations, so that a case's values are plain to read.
std::vector<double> wobbly(const std::vector<double>& levels) {
  static const double wobble[] = {0.004, -0.006, 0.002, -0.001, 0.007, -0.003, 0.001, -0.008};
  std::vector<double> series;
  for (std::size_t i = 0; i < levels.size(); ++i) series.push_back(levels[i] * (1 + wobble[i % 8]));
  return series;
}

TEST(ChangePoints, NoChangeInTheseSeries) {
  std::vector<double> low_outlier = wobbly(steps({{20, 1.0}}));
  low_outlier[9] = 0.3;
  std::vector<double> high_last = wobbly(steps({{20, 1.0}}));
  high_last[19] = 3.0;
  std::vector<double> two_apart = wobbly(steps({{20, 1.0}}));
  two_apart[4] = 0.5, two_apart[15] = 0.4;
  std::vector<double> two_early = wobbly(steps({{40, 1.0}}));
  two_early[0] = 0.2, two_early[30] = 0.2;
  const struct {
    const char* name;
    std::vector<double> series;
  } cases[] = {
      {"one slow run", low_outlier},
      {"one fast last run", high_last},
      {"two slow runs far apart", two_apart},
      {"two slow runs, one the first", two_early},
      {"a 4 % step", wobbly(steps({{10, 1.0}, {10, 0.96}}))},
      {"a step with 4 runs after it", wobbly(steps({{16, 1.0}, {4, 0.7}}))},
      {"a step with 4 runs before it", wobbly(steps({{4, 0.7}, {16, 1.0}}))},
      {"constant", steps({{20, 5.0}})},
      {"shorter than two segments", wobbly(steps({{5, 1.0}, {4, 0.5}}))},
      {"one run", {1.0}},
      {"no runs", {}},
  };
  for (const auto& c : cases) EXPECT_TRUE(change_points(c.series).empty()) << c.name;
}

struct Expected {
  std::size_t first_after;
  double median_before, median_after;
};

void expect_changes(const std::vector<double>& series, const ChangePointOptions& options,
                    const std::vector<Expected>& expected, const char* name) {
  const auto found = change_points(series, options);
  ASSERT_EQ(found.size(), expected.size()) << name;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].first_after, expected[i].first_after) << name;
    EXPECT_NEAR(found[i].median_before, expected[i].median_before, 0.01) << name;
    EXPECT_NEAR(found[i].median_after, expected[i].median_after, 0.01) << name;
    EXPECT_NEAR(found[i].relative_change, expected[i].median_after / expected[i].median_before - 1,
                0.02)
        << name;
    EXPECT_GT(found[i].p_value, 0) << name;
    EXPECT_LT(found[i].p_value, options.significance) << name;
  }
}

TEST(ChangePoints, StepsAreFoundAtTheirFirstRun) {
  const ChangePointOptions defaults;
  expect_changes(wobbly(steps({{13, 1.0}, {14, 0.8}, {13, 0.6}})), defaults,
                 {{13, 1.0, 0.8}, {27, 0.8, 0.6}}, "two steps down in 40 runs");
  expect_changes(wobbly(steps({{12, 1.0}, {13, 1.3}, {15, 1.0}})), defaults,
                 {{12, 1.0, 1.3}, {25, 1.3, 1.0}}, "up, then back");
  expect_changes(wobbly(steps({{15, 1.0}, {5, 0.8}})), defaults, {{15, 1.0, 0.8}},
                 "exactly 5 runs after");
  expect_changes(wobbly(steps({{5, 2.0}, {15, 1.0}})), defaults, {{5, 2.0, 1.0}},
                 "exactly 5 runs before");
  // Many ties, on both sides of the step and across it.
  expect_changes({10, 10, 11, 10, 11, 10, 10, 11, 10, 10, 10, 10, 8, 8, 9, 8, 8, 9, 8, 8}, defaults,
                 {{12, 10, 8}}, "ties");
  // A step with a slow run on each side of it.
  std::vector<double> with_outliers = wobbly(steps({{12, 1.0}, {8, 0.8}}));
  with_outliers[3] = 0.1, with_outliers[16] = 0.05;
  expect_changes(with_outliers, defaults, {{12, 1.0, 0.8}}, "outliers on both sides");
}

TEST(ChangePoints, OptionsMoveTheLimits) {
  ChangePointOptions small_effect;
  small_effect.min_effect = 0.03;
  expect_changes(wobbly(steps({{10, 1.0}, {10, 0.96}})), small_effect, {{10, 1.0, 0.96}},
                 "a 4 % step, 3 % enough");
  ChangePointOptions short_segments;
  short_segments.min_segment = 4;
  expect_changes(wobbly(steps({{16, 1.0}, {4, 0.7}})), short_segments, {{16, 1.0, 0.7}},
                 "4 runs after, 4 enough");
  ChangePointOptions strict;
  strict.significance = 1e-6;  // beyond what 12 against 8 runs can reach (2 / C(20, 8) = 1.6e-5)
  EXPECT_TRUE(change_points(wobbly(steps({{12, 1.0}, {8, 0.8}})), strict).empty());
}

// The fewest runs in which a change can be found: 5 a side by default, 2/C(10, 5) = 0.0079 below
// 0.01 with the one split tried. With 3 a side at 5 %, 8 runs reach at best 3 * 1/C(8, 3) = 0.054
// (3 splits; 3 against 5 tied values, whose opposite arrangement is nearer), 9 runs
// 5 * 1/C(9, 4) = 0.040 (4 splits over 4/5 of the significance). A series that long does show a
// step, one a run shorter never.
TEST(ChangePoints, TheShortestSeriesInWhichAChangeCanBeFound) {
  ChangePointOptions three;
  three.min_segment = 3;
  three.significance = 0.05;
  ChangePointOptions never;
  never.significance = 0;
  EXPECT_EQ(benchreport::shortest_changing_series(), 10u);
  EXPECT_EQ(benchreport::shortest_changing_series(three), 9u);
  EXPECT_EQ(benchreport::shortest_changing_series(never), std::nullopt);
  EXPECT_EQ(change_points(steps({{5, 1.0}, {5, 0.8}})).size(), 1u);
  EXPECT_TRUE(change_points(steps({{5, 1.0}, {4, 0.8}})).empty());
  EXPECT_EQ(change_points(steps({{5, 1.0}, {4, 0.8}}), three).size(), 1u);
  for (const auto& levels :
       {steps({{5, 1.0}, {3, 0.8}}), steps({{4, 1.0}, {4, 0.8}}), steps({{3, 1.0}, {5, 0.8}})})
    EXPECT_TRUE(change_points(levels, three).empty());
}

// Real runs of procbench_small, 2 ranks on the loaded machine: 12 with the ranks bound to two
// cores, then 8 with both on one CPU. Rank 0's single phase, over the first run's.
TEST(ChangePoints, RealRunsSharingOneCpuAreAChange) {
  const struct {
    const char* name;
    std::vector<double> series;
  } cases[] = {
      {"Float Streaming",
       {1.0000, 0.5364, 1.0189, 0.5343, 0.6235, 0.6627, 1.1173, 0.5908, 0.5656, 0.5617,
        0.6613, 0.5622, 0.4453, 0.3729, 0.3173, 0.5244, 0.4254, 0.3478, 0.1854, 0.1881}},
      {"Integer Streaming",
       {1.0000, 0.7506, 1.0834, 0.7729, 0.6338, 0.6845, 1.3732, 0.7567, 0.7326, 0.7629,
        0.7912, 0.5216, 0.2911, 0.5113, 0.2861, 0.5929, 0.4940, 0.4524, 0.1698, 0.3141}},
  };
  for (const auto& c : cases) {
    const auto found = change_points(c.series);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_NEAR(static_cast<double>(found[0].first_after), 12, 1) << c.name;
    EXPECT_LT(found[0].relative_change, -0.2) << c.name;
  }
}

// A level that has lasted only 3 runs at the end of a long history fits better than any older
// step, but is no change yet, and hides none.
TEST(ChangePoints, RecentShortLevelHidesNoOlderChange) {
  expect_changes(wobbly(steps({{8, 1.1}, {189, 1.0}, {3, 0.2}})), {}, {{8, 1.1, 1.0}},
                 "8 runs at 10 % more, long before");
}

}  // namespace
