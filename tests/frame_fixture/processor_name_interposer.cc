// FIXTURE_NAMES=a|b|... makes rank r's processor name field r: built into the frame fixture, and
// as a library to preload into the real programs, for names a host cannot have (blanks, 255
// characters).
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
  std::snprintf(name, MPI_MAX_PROCESSOR_NAME, "%s", mine.c_str());
  *resultlen = static_cast<int>(std::strlen(name));
  return MPI_SUCCESS;
}
