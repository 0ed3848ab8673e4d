#include "run_statistics.h"

#include <algorithm>
#include <cmath>

namespace benchreport {

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double median_worker_rate(const WorkloadFigures& w) {
  std::vector<double> rates;
  for (const WorkerFigures& worker : w.workers)
    if (std::isfinite(worker.figures.rate.value)) rates.push_back(worker.figures.rate.value);
  return median(rates);
}

}  // namespace benchreport
