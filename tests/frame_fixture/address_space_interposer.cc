// FIXTURE_ADDRESS_SPACE_FILE=path: each rank appends "<rank> <VmSize in kB>" to the file right
// after MPI start-up, so that tests can set address-space limits relative to what MPI takes.
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int MPI_Init(int* argc, char*** argv) {
  const int rc = PMPI_Init(argc, argv);
  if (const char* path = std::getenv("FIXTURE_ADDRESS_SPACE_FILE")) {
    std::ifstream status("/proc/self/status");
    std::string line, kilobytes;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) kilobytes = line.substr(7);
    int rank = 0;
    PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
    char entry[128];
    const int n =
        std::snprintf(entry, sizeof entry, "%d %ld\n", rank, std::atol(kilobytes.c_str()));
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
      const ssize_t ignored = write(fd, entry, static_cast<size_t>(n));
      (void)ignored;
      close(fd);
    }
  }
  return rc;
}
