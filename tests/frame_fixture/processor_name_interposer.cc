// FIXTURE_NAMES=a|b|... makes rank r's processor name field r: built into the frame fixture, and
// as a library to preload into the real programs, for names a host cannot have (blanks, the
// longest MPI gives: MPI_MAX_PROCESSOR_NAME - 1 characters, 255 under Open MPI, 127 under MPICH).
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int MPI_Get_processor_name(char* name, int* resultlen) {
  const char* names = std::getenv("FIXTURE_NAMES");
  if (!names) return PMPI_Get_processor_name(name, resultlen);
  std::string all = names, mine;
  int field = 0, rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  for (char c : all) {
    if (c == '|')
      ++field;
    else if (field == rank)
      mine += c;
  }
  // A longer name than MPI can give would test a case that cannot happen.
  if (mine.size() >= MPI_MAX_PROCESSOR_NAME) {
    std::fprintf(stderr, "FIXTURE_NAMES: rank %d's name has %zu characters, more than %d\n", rank,
                 mine.size(), MPI_MAX_PROCESSOR_NAME - 1);
    std::abort();
  }
  std::snprintf(name, MPI_MAX_PROCESSOR_NAME, "%s", mine.c_str());
  *resultlen = static_cast<int>(std::strlen(name));
  return MPI_SUCCESS;
}
