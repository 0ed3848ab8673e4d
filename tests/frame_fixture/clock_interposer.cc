// A clock that makes a run's every number known in advance: built into the frame fixture, and
// as a library to preload into the real programs.
//   FIXTURE_CLOCK_STEP=s    rank r's MPI clock advances by s*(r+1) per reading
//   FIXTURE_TIME=t          the calendar time is always t seconds after the epoch
#include <mpi.h>

#include <cstdlib>
#include <ctime>

extern "C" {

double MPI_Wtime() {
  const char* step = std::getenv("FIXTURE_CLOCK_STEP");
  if (!step) return PMPI_Wtime();
  static int readings = 0;
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return readings++ * std::atof(step) * (rank + 1);
}

time_t time(time_t* t) {
  const char* fixed = std::getenv("FIXTURE_TIME");
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t value = fixed ? static_cast<time_t>(std::atoll(fixed)) : now.tv_sec;
  if (t) *t = value;
  return value;
}

}  // extern "C"
