// Progress on standard error: one line before each of rank 0's phases, so that a long run is
// never silent for minutes. Never written inside a timed interval; standard output is the report.
#pragma once

namespace frame {

// The run's start, from which each line counts its seconds.
void start_progress_clock();

// "<program>: [  19.3 s] <title>: <what>"
void progress(const char* title, const char* what);

}  // namespace frame
