// The change rules of three continuous-benchmarking tools, re-implemented from their public
// documentation, against history's change points on the same series. Each series has 60 runs, a
// step down of 5, 10 or 20 % from run 40 on, or none; every rule is asked after each run from
// run 30 on (so that each has its whole window) whether the figure has fallen, as a CI job would.
// A second table puts history at each other rule's rates: at the significance where its share of
// unchanged series with a false alarm is no higher than the rule's, its detection; at the
// significance where it detects each step as often as the rule, its false alarms.
//
//   change_replay [SERIES] [POOLS]
//
// SERIES per noise model and step (default 1000). POOLS: a file of measured runs, one figure a
// line, "name value value ...", whose values are drawn with replacement (bench/replay/replay.sh
// makes it from result files).
#include <malloc.h>
#include <sched.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <numeric>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "change_points.h"

namespace {

constexpr std::size_t runs = 60, step_at = 40, first_check = 30;
const double steps[] = {0, 0.05, 0.10, 0.20};

// ---- noise models --------------------------------------------------------------------------

struct NoiseModel {
  std::string name;
  std::function<double(std::mt19937_64&)> draw;  // a run's figure at level 1
};

NoiseModel log_normal(double cv, const std::string& name) {
  const double sigma = std::sqrt(std::log(1 + cv * cv));
  return {name, [sigma](std::mt19937_64& g) {
            return std::exp(std::normal_distribution<double>(-sigma * sigma / 2, sigma)(g));
          }};
}

// Quiet runs of 4.5 % with one in five 25 to 45 % slower, as the busy machine's runs were.
NoiseModel slow_runs_mixed_in() {
  return {"synthetic: CV 4.5 %, one run in five 25-45 % slower", [](std::mt19937_64& g) {
            const double quiet = log_normal(0.045, "").draw(g);
            if (std::uniform_real_distribution<double>(0, 1)(g) >= 0.2) return quiet;
            return quiet * (1 - std::uniform_real_distribution<double>(0.25, 0.45)(g));
          }};
}

// Measured figures drawn with replacement, each over its median.
NoiseModel resampled(const std::string& name, std::vector<double> values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  for (double& v : values) v /= median;
  char cv_text[64];
  double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(n), ss = 0;
  for (double v : values) ss += (v - mean) * (v - mean);
  std::snprintf(cv_text, sizeof cv_text, " (%zu runs, CV %.0f %%)", n,
                100 * std::sqrt(ss / double(n - 1)) / mean);
  return {"resampled: " + name + cv_text, [values](std::mt19937_64& g) {
            return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(g)];
          }};
}

// ---- the rules ---------------------------------------------------------------------------------
// Each is asked with the runs so far (higher is better) whether the figure has fallen now.

double mean_of(const double* v, std::size_t n) {
  return std::accumulate(v, v + n, 0.0) / double(n);
}
double sd_of(const double* v, std::size_t n) {
  const double m = mean_of(v, n);
  double ss = 0;
  for (std::size_t i = 0; i < n; ++i) ss += (v[i] - m) * (v[i] - m);
  return std::sqrt(ss / double(n - 1));
}

// Conbench's lookback z-score: the latest result against the distribution of the results before
// it (up to 100 commits, DISTRIBUTION_COMMITS' default), z = (x - mean) / sample standard
// deviation; a regression when z is below -threshold.
bool conbench_z(std::span<const double> s, double threshold) {
  const std::size_t t = s.size() - 1, from = t > 100 ? t - 100 : 0;
  if (t - from < 2) return false;
  const double sd = sd_of(&s[from], t - from);
  return sd > 0 && (s[t] - mean_of(&s[from], t - from)) / sd < -threshold;
}

// Bencher's percentage test with a lower boundary: below the mean of the last `window` results
// by more than the boundary.
bool bencher_percentage(std::span<const double> s, double boundary, std::size_t window) {
  const std::size_t t = s.size() - 1, n = std::min(window, t);
  if (n < 2) return false;
  return s[t] < mean_of(&s[t - n], n) * (1 - boundary);
}

// The regularised incomplete beta function, by its continued fraction (Lentz).
double incomplete_beta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  if (x > (a + 1) / (a + b + 2)) return 1 - incomplete_beta(b, a, 1 - x);
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log(1 - x)) /
                       a;
  double c = 1, d = 1 - (a + b) * x / (a + 1);
  d = 1 / (std::fabs(d) < 1e-300 ? 1e-300 : d);
  double f = d;
  for (int m = 1; m < 300; ++m) {
    for (int half = 0; half < 2; ++half) {
      const double num = half == 0 ? m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m))
                                   : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
      d = 1 + num * d;
      d = 1 / (std::fabs(d) < 1e-300 ? 1e-300 : d);
      c = 1 + num / c;
      if (std::fabs(c) < 1e-300) c = 1e-300;
      f *= c * d;
    }
    if (std::fabs(c * d - 1) < 1e-12) break;
  }
  return front * f;
}

// Student's t distribution's quantile q (above 0.5) with df degrees of freedom, by bisection.
double t_quantile(double q, double df) {
  const auto cdf = [df](double t) {
    return 1 - 0.5 * incomplete_beta(df / 2, 0.5, df / (df + t * t));
  };
  double lo = 0, hi = 1000;
  for (int i = 0; i < 200; ++i) (cdf((lo + hi) / 2) < q ? lo : hi) = (lo + hi) / 2;
  return (lo + hi) / 2;
}

// Bencher's t-test with a lower boundary: below the mean of the last `window` results by more
// than the boundary's quantile of Student's t (n - 1 degrees of freedom) times their standard
// deviation.
bool bencher_t(std::span<const double> s, std::size_t window,
               const std::vector<double>& quantiles) {
  const std::size_t t = s.size() - 1, n = std::min(window, t);
  if (n < 2) return false;
  return s[t] < mean_of(&s[t - n], n) - quantiles[n - 1] * sd_of(&s[t - n], n);
}

// asv's step detection on the times (1 / rate; higher is worse): the penalised piecewise-constant
// L1 fit, argmin over k segments of gamma k + sum |y - mu|, with gamma chosen by the Schwarz
// criterion n ln(sigma) + k ln n (sigma the fit's mean absolute deviation, the Laplace scale);
// every gamma's solution is a point of the lower convex hull of the best k-segment costs. A
// regression is an upward step whose value before, against the least value after it, is higher
// by more than the threshold (5 %, asv's default), pieces shorter than 2 runs left out.
struct AsvFit {
  std::vector<std::vector<double>> cost;        // cost[l][r]: one level over runs l .. r-1
  std::vector<std::vector<double>> best;        // best[k][j]: k levels over the first j runs
  std::vector<std::vector<std::size_t>> split;  // where the last of them starts
  static constexpr std::size_t most_levels = 8;

  explicit AsvFit(const std::vector<double>& y) {
    const std::size_t n = y.size();
    cost.assign(n + 1, std::vector<double>(n + 1, 0));
    for (std::size_t l = 0; l < n; ++l) {
      std::vector<double> sorted;
      for (std::size_t r = l + 1; r <= n; ++r) {
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), y[r - 1]), y[r - 1]);
        const double median = sorted[(sorted.size() - 1) / 2];
        double c = 0;
        for (double v : sorted) c += std::fabs(v - median);
        cost[l][r] = c;
      }
    }
    best.assign(most_levels + 1, std::vector<double>(n + 1, INFINITY));
    split.assign(most_levels + 1, std::vector<std::size_t>(n + 1, 0));
    for (std::size_t j = 1; j <= n; ++j) best[1][j] = cost[0][j];
    for (std::size_t k = 2; k <= most_levels; ++k)
      for (std::size_t j = k; j <= n; ++j)
        for (std::size_t i = k - 1; i < j; ++i)
          if (const double c = best[k - 1][i] + cost[i][j]; c < best[k][j]) {
            best[k][j] = c;
            split[k][j] = i;
          }
  }

  // Whether the fit of the first m runs shows a regression.
  bool regressed(const std::vector<double>& y, std::size_t m, double threshold) const {
    // The hull's points, and among them the least Schwarz criterion.
    std::vector<std::size_t> hull;
    for (std::size_t k = 1; k <= most_levels && k <= m / 2; ++k) {
      while (hull.size() >= 2) {
        const std::size_t a = hull[hull.size() - 2], b = hull.back();
        // b is above the line from a to k: no gamma chooses it.
        if ((best[b][m] - best[a][m]) * double(k - a) >= (best[k][m] - best[a][m]) * double(b - a))
          hull.pop_back();
        else
          break;
      }
      hull.push_back(k);
    }
    std::size_t levels = 1;
    double least = INFINITY;
    for (std::size_t k : hull) {
      const double sigma = std::max(best[k][m] / double(m), 1e-300);
      const double sc = double(m) * std::log(sigma) + double(k) * std::log(double(m));
      if (sc < least) least = sc, levels = k;
    }
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // [l, r)
    for (std::size_t k = levels, r = m; k >= 1; --k) {
      const std::size_t l = k == 1 ? 0 : split[k][r];
      pieces.emplace_back(l, r);
      r = l;
    }
    std::reverse(pieces.begin(), pieces.end());
    std::vector<double> values;
    for (const auto& [l, r] : pieces) {
      if (r - l < 2) continue;
      std::vector<double> v(y.begin() + long(l), y.begin() + long(r));
      std::nth_element(v.begin(), v.begin() + long((v.size() - 1) / 2), v.end());
      values.push_back(v[(v.size() - 1) / 2]);
    }
    for (std::size_t j = 1; j < values.size(); ++j) {
      if (!(values[j] > values[j - 1])) continue;
      const double after = *std::min_element(values.begin() + long(j), values.end());
      if (after > values[j - 1] * (1 + threshold)) return true;
    }
    return false;
  }
};

// history: the figure's latest change is a loss, as history --fail-on-change exits 4.
bool history_lost(std::span<const double> s, const benchreport::ChangePointOptions& o) {
  const auto changes = benchreport::change_points(s, o);
  return !changes.empty() && changes.back().relative_change < 0;
}

// ---- the replay ------------------------------------------------------------------------------

struct Rule {
  std::string name;
  // Whether it alarms after each run from first_check on, over one series.
  std::function<std::vector<bool>(const std::vector<double>&)> alarms;
};

// A rule that looks at the runs so far, asked after each of them.
std::function<std::vector<bool>(const std::vector<double>&)> online(
    std::function<bool(std::span<const double>)> check) {
  return [check](const std::vector<double>& s) {
    std::vector<bool> out;
    for (std::size_t t = first_check; t < s.size(); ++t)
      out.push_back(check(std::span<const double>(s.data(), t + 1)));
    return out;
  };
}

Rule history_rule(double significance, const std::string& name) {
  benchreport::ChangePointOptions o;
  o.significance = significance;
  return {name, online([o](std::span<const double> s) { return history_lost(s, o); })};
}

// The rules of the first table; history's two are the last.
constexpr std::size_t history_rules = 2;

std::vector<Rule> rules() {
  std::vector<Rule> list;
  for (const double z : {5.0, 10.0, 30.0})
    list.push_back({"Conbench z > " + std::to_string(int(z)),
                    online([z](std::span<const double> s) { return conbench_z(s, z); })});
  list.push_back({"Bencher percentage 20 %, last 30", online([](std::span<const double> s) {
                    return bencher_percentage(s, 0.20, 30);
                  })});
  for (const double q : {0.95, 0.99}) {
    std::vector<double> quantiles(30);
    for (std::size_t n = 2; n <= 30; ++n) quantiles[n - 1] = t_quantile(q, double(n - 1));
    char name[64];
    std::snprintf(name, sizeof name, "Bencher t-test %.2f, last 30", q);
    list.push_back({name, online([quantiles](std::span<const double> s) {
                      return bencher_t(s, 30, quantiles);
                    })});
  }
  list.push_back({"asv step detection, 5 %", [](const std::vector<double>& s) {
                    std::vector<double> times;
                    for (double v : s) times.push_back(1 / v);
                    const AsvFit fit(times);
                    std::vector<bool> out;
                    for (std::size_t t = first_check; t < s.size(); ++t)
                      out.push_back(fit.regressed(times, t + 1, 0.05));
                    return out;
                  }});
  for (const double significance : {0.01, 0.05}) {
    char name[64];
    std::snprintf(name, sizeof name, "history, significance %g%s", significance,
                  significance == 0.01 ? " (default)" : "");
    list.push_back(history_rule(significance, name));
  }
  return list;
}

struct Tally {
  double false_alarms = 0;       // alarms in unchanged series, per series
  double series_with_alarm = 0;  // share of unchanged series with one at least
  double detected[4] = {};       // share of stepped series with an alarm from run 40 on
  double median_delay[4] = {};   // runs after the step to the first of them
};

// Series i of a noise model with step k: the same for every rule.
std::vector<double> series_of(const NoiseModel& model, std::uint64_t seed, std::size_t i,
                              std::size_t k) {
  std::mt19937_64 g(seed * 1000003 + i);
  std::vector<double> s;
  for (std::size_t t = 0; t < runs; ++t)
    s.push_back(model.draw(g) * (t >= step_at ? 1 - steps[k] : 1));
  return s;
}

// The rule's tally over the steps in `kinds` (0: none, 1 to 3: 5, 10, 20 %).
Tally replay(const NoiseModel& model, const Rule& rule, std::size_t series, std::uint64_t seed,
             std::vector<std::size_t> kinds = {0, 1, 2, 3}) {
  Tally tally;
  for (const std::size_t k : kinds) {
    std::vector<double> delays;
    std::size_t alarms = 0, with_alarm = 0;
    for (std::size_t i = 0; i < series; ++i) {
      const std::vector<bool> a = rule.alarms(series_of(model, seed, i, k));
      if (k == 0) {
        const std::size_t n = std::size_t(std::count(a.begin(), a.end(), true));
        alarms += n;
        with_alarm += n > 0;
        continue;
      }
      for (std::size_t t = step_at; t < runs; ++t)
        if (a[t - first_check]) {
          delays.push_back(double(t - step_at));
          break;
        }
    }
    if (k == 0) {
      tally.false_alarms = double(alarms) / double(series);
      tally.series_with_alarm = double(with_alarm) / double(series);
    } else {
      tally.detected[k] = double(delays.size()) / double(series);
      std::sort(delays.begin(), delays.end());
      tally.median_delay[k] = delays.empty() ? NAN : delays[delays.size() / 2];
    }
  }
  return tally;
}

// ---- history at the other rules' rates -------------------------------------------------------
// history's knob here is its significance, min_effect staying at its default 5 %: the
// significance is what sets its false-alarm rate, where min_effect says which changes matter.
// The grid runs from 1e-6 up to 0.5, beyond which an adjusted p-value is no longer a test.

std::vector<double> significance_grid() {
  std::vector<double> grid;
  constexpr std::size_t points = 64;
  for (std::size_t i = 0; i < points; ++i)
    grid.push_back(1e-6 * std::pow(0.5 / 1e-6, double(i) / double(points - 1)));
  return grid;
}

// For each series and step, the least grid index at which history alarms in the runs that count
// (from run 31 on unchanged, from run 41 on stepped), grid.size() for none. The alarm at one run
// is taken to hold at every greater significance, so that each run needs one question and a
// bisection only where it lowers the series' index; the matched rows are then replayed afresh.
struct Critical {
  std::vector<std::size_t> index[4];
};

Critical search(const NoiseModel& model, std::size_t series, std::uint64_t seed,
                const std::vector<double>& grid) {
  Critical c;
  const auto alarms = [&grid](const std::vector<double>& s, std::size_t t, std::size_t at) {
    benchreport::ChangePointOptions o;
    o.significance = grid[at];
    return history_lost(std::span<const double>(s.data(), t + 1), o);
  };
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < series; ++i) {
      const std::vector<double> s = series_of(model, seed, i, k);
      std::size_t least = grid.size();
      for (std::size_t t = k == 0 ? first_check : step_at; t < runs && least > 0; ++t) {
        if (!alarms(s, t, least - 1)) continue;
        std::size_t lo = 0, hi = least - 1;  // alarms at hi
        while (lo < hi) {
          const std::size_t mid = (lo + hi) / 2;
          if (alarms(s, t, mid))
            hi = mid;
          else
            lo = mid + 1;
        }
        least = hi;
      }
      c.index[k].push_back(least);
    }
  return c;
}

// The share of the series of step k in which history alarms at `significance` in the runs that
// count: what the least indices foretell, asked afresh.
double share_alarmed(const NoiseModel& model, std::size_t series, std::uint64_t seed, std::size_t k,
                     double significance) {
  benchreport::ChangePointOptions o;
  o.significance = significance;
  std::size_t alarmed = 0;
  for (std::size_t i = 0; i < series; ++i) {
    const std::vector<double> s = series_of(model, seed, i, k);
    for (std::size_t t = k == 0 ? first_check : step_at; t < runs; ++t)
      if (history_lost(std::span<const double>(s.data(), t + 1), o)) {
        ++alarmed;
        break;
      }
  }
  return double(alarmed) / double(series);
}

// The share of series of step k whose least index is at most `at`.
double share_at(const Critical& c, std::size_t k, std::size_t at) {
  const auto& v = c.index[k];
  return double(std::count_if(v.begin(), v.end(), [at](std::size_t i) { return i <= at; })) /
         double(v.size());
}

std::vector<NoiseModel> models(const char* pools) {
  std::vector<NoiseModel> list{log_normal(0.05, "synthetic: log-normal, CV 5 % (the quiet runs)"),
                               log_normal(0.15, "synthetic: log-normal, CV 15 %"),
                               slow_runs_mixed_in()};
  if (!pools) return list;
  std::ifstream in(pools);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    std::istringstream values(line.substr(tab + 1));
    std::vector<double> v;
    for (double x; values >> x;) v.push_back(x);
    if (v.size() >= 5) list.push_back(resampled(line.substr(0, tab), v));
  }
  return list;
}

std::string percent(double share) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f %%", 100 * share);
  return s;
}

// Runs job(0) .. job(n - 1) on as many threads as the CPUs this process may run on (taskset),
// not the machine's.
void in_parallel(std::size_t n, const std::function<void(std::size_t)>& job) {
  cpu_set_t cpus;
  const unsigned workers =
      sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? unsigned(CPU_COUNT(&cpus)) : 1u;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (std::size_t j = w; j < n; j += workers) job(j);
    });
  for (std::thread& t : threads) t.join();
}

std::string significance_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g", s);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  // The exact Mann-Whitney tests allocate and free about a megabyte each; glibc would hand it
  // back to the kernel every time and fault it in again, a third of the replay's time.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  const std::size_t series = argc > 1 ? std::stoul(argv[1]) : 1000;
  const std::vector<NoiseModel> noise = models(argc > 2 ? argv[2] : nullptr);
  const std::vector<Rule> all = rules();
  const auto seed = [](std::size_t model) { return std::uint64_t(model + 1); };
  std::vector<Tally> tallies(noise.size() * all.size());
  in_parallel(tallies.size(), [&](std::size_t job) {
    tallies[job] =
        replay(noise[job / all.size()], all[job % all.size()], series, seed(job / all.size()));
  });
  std::printf(
      "%zu series per noise model and step, %zu runs, the step from run %zu, each rule "
      "asked after every run from run %zu\n\n",
      series, runs, step_at + 1, first_check + 1);
  std::printf(
      "| noise model | rule | false alarms per series | series with a false alarm | "
      "detected 5 %% | 10 %% | 20 %% | median delay 5 / 10 / 20 %% (runs) |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (std::size_t m = 0; m < noise.size(); ++m)
    for (std::size_t r = 0; r < all.size(); ++r) {
      const Tally& t = tallies[m * all.size() + r];
      const auto delay = [](double d) {
        return std::isnan(d) ? std::string("-") : std::to_string(int(d));
      };
      std::printf("| %s | %s | %.2f | %s | %s | %s | %s | %s / %s / %s |\n",
                  r == 0 ? noise[m].name.c_str() : "", all[r].name.c_str(), t.false_alarms,
                  percent(t.series_with_alarm).c_str(), percent(t.detected[1]).c_str(),
                  percent(t.detected[2]).c_str(), percent(t.detected[3]).c_str(),
                  delay(t.median_delay[1]).c_str(), delay(t.median_delay[2]).c_str(),
                  delay(t.median_delay[3]).c_str());
    }
  std::fflush(stdout);
  const auto since = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  // The matched rows: per noise model, the grid's significance at each other rule's share of
  // series with a false alarm (the greatest at which history's is no higher) and at each of its
  // detection rates (the least at which history's is no lower), found from the least indices,
  // then replayed afresh on the same series.
  const std::vector<double> grid = significance_grid();
  std::vector<Critical> critical(noise.size());
  in_parallel(noise.size(),
              [&](std::size_t m) { critical[m] = search(noise[m], series, seed(m), grid); });
  const std::size_t others = all.size() - history_rules;
  struct Matched {
    std::size_t at_false_alarms = 0;  // grid index
    std::size_t at_detected[4] = {};  // grid.size() where no significance on it detects as much
  };
  std::vector<Matched> matched(noise.size() * others);
  // (model, grid index, step): what is replayed afresh, each once.
  std::vector<std::array<std::size_t, 3>> fresh;
  const auto need = [&fresh](std::size_t m, std::size_t at, std::size_t k) {
    const std::array<std::size_t, 3> key{m, at, k};
    if (std::find(fresh.begin(), fresh.end(), key) == fresh.end()) fresh.push_back(key);
  };
  for (std::size_t m = 0; m < noise.size(); ++m)
    for (std::size_t r = 0; r < others; ++r) {
      const Tally& rule = tallies[m * all.size() + r];
      Matched& x = matched[m * others + r];
      for (std::size_t j = 0; j < grid.size(); ++j)
        if (share_at(critical[m], 0, j) <= rule.series_with_alarm) x.at_false_alarms = j;
      for (std::size_t k = 0; k < 4; ++k) need(m, x.at_false_alarms, k);
      for (std::size_t k = 1; k < 4; ++k) {
        x.at_detected[k] = grid.size();
        for (std::size_t j = grid.size(); j-- > 0;)
          if (share_at(critical[m], k, j) >= rule.detected[k]) x.at_detected[k] = j;
        if (x.at_detected[k] < grid.size()) need(m, x.at_detected[k], 0);
      }
    }
  std::vector<double> replayed(fresh.size());
  in_parallel(fresh.size(), [&](std::size_t job) {
    const auto [m, at, k] = fresh[job];
    replayed[job] = share_alarmed(noise[m], series, seed(m), k, grid[at]);
  });
  // The fresh tally of (m, at): its false alarms from step 0's job, its detection from the rest.
  const auto fresh_tally = [&](std::size_t m, std::size_t at) {
    Tally t;
    for (std::size_t job = 0; job < fresh.size(); ++job) {
      if (fresh[job][0] != m || fresh[job][1] != at) continue;
      const std::size_t k = fresh[job][2];
      (k == 0 ? t.series_with_alarm : t.detected[k]) = replayed[job];
    }
    return t;
  };

  // How far the least indices' foretelling was from the fresh replay, in series.
  double off = 0;
  for (std::size_t job = 0; job < fresh.size(); ++job) {
    const auto [m, at, k] = fresh[job];
    off = std::max(off, std::fabs(share_at(critical[m], k, at) - replayed[job]));
  }
  std::printf(
      "\nhistory at each rule's rates: its significance (min_effect 5 %%) chosen on a grid of %zu "
      "from %.0e to %.1f, the same series replayed at it (%.0f series at most away from what the "
      "search foretold)\n\n",
      grid.size(), grid.front(), grid.back(), off * double(series));
  std::printf(
      "| noise model | rule | series with a false alarm: rule / history (its significance) | "
      "detected 5 %%: rule / history | 10 %% | 20 %% | history's series with a false alarm at the "
      "rule's detection of 5 / 10 / 20 %% (its significance) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (std::size_t m = 0; m < noise.size(); ++m)
    for (std::size_t r = 0; r < others; ++r) {
      const Tally& rule = tallies[m * all.size() + r];
      const Matched& x = matched[m * others + r];
      const Tally h = fresh_tally(m, x.at_false_alarms);
      std::string at_detection;
      for (std::size_t k = 1; k < 4; ++k) {
        if (k > 1) at_detection += " / ";
        if (x.at_detected[k] == grid.size()) {
          // The most it detects on the grid, to say how far it stays below.
          at_detection +=
              "not reached (" + percent(share_at(critical[m], k, grid.size() - 1)) + ")";
          continue;
        }
        at_detection += percent(fresh_tally(m, x.at_detected[k]).series_with_alarm) + " (" +
                        significance_text(grid[x.at_detected[k]]) + ")";
      }
      std::printf("| %s | %s | %s / %s (%s) | %s / %s | %s / %s | %s / %s | %s |\n",
                  r == 0 ? noise[m].name.c_str() : "", all[r].name.c_str(),
                  percent(rule.series_with_alarm).c_str(), percent(h.series_with_alarm).c_str(),
                  significance_text(grid[x.at_false_alarms]).c_str(),
                  percent(rule.detected[1]).c_str(), percent(h.detected[1]).c_str(),
                  percent(rule.detected[2]).c_str(), percent(h.detected[2]).c_str(),
                  percent(rule.detected[3]).c_str(), percent(h.detected[3]).c_str(),
                  at_detection.c_str());
    }
  std::fprintf(stderr, "the replay took %.0f s\n", since());
  return 0;
}
