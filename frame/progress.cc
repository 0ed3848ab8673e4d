#include "progress.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "start_up.h"

namespace frame {

namespace {

// Its own clock: the MPI clock is the measurement's.
timespec start{};

double seconds_since_start() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

void start_progress_clock() { clock_gettime(CLOCK_MONOTONIC, &start); }

void progress(const char* title, const char* what) {
  // "Float Streaming.: ...", but "Low speeds: ...".
  const std::size_t length = std::strlen(title);
  const char* colon = length > 0 && title[length - 1] == ':' ? "" : ":";
  std::fprintf(stderr, "%s: [%6.1f s] %s%s %s\n", program().name, seconds_since_start(), title,
               colon, what);
}

}  // namespace frame
