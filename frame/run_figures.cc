#include "run_figures.h"

#include <algorithm>

#include "start_up.h"

namespace frame {

namespace {

std::vector<WorkloadFigures> kept;

WorkloadFigures& entry_of(const report_texts::WorkloadTexts& w) {
  const auto found = std::find_if(kept.begin(), kept.end(),
                                  [&](const WorkloadFigures& f) { return f.texts == &w; });
  if (found != kept.end()) return *found;
  kept.push_back({&w, std::nullopt, {}});
  // Room for every worker at once: no allocation between one worker's messages and the next's.
  kept.back().workers.reserve(static_cast<std::size_t>(std::max(nproc - 1, 0)));
  return kept.back();
}

}  // namespace

void keep_single_phase(const report_texts::WorkloadTexts& w, double seconds, double rate) {
  entry_of(w).single_phase = PhaseFigures{0, seconds, rate};
}

void keep_worker_figures(const report_texts::WorkloadTexts& w, int rank, double seconds,
                         double rate) {
  entry_of(w).workers.push_back({rank, seconds, rate});
}

WorkloadFigures kept_figures(const report_texts::WorkloadTexts& w) {
  for (const WorkloadFigures& f : kept)
    if (f.texts == &w) return f;
  return {&w, std::nullopt, {}};
}

}  // namespace frame
