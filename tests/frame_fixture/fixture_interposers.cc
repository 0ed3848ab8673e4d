// Interposers that let tests steer and watch the fixture through the MPI
// profiling interface and the C library, each switched on by an environment variable:
//   FIXTURE_CLOCK_STEP=s    rank r's clock advances by s*(r+1) per reading (clock_interposer.cc)
//   FIXTURE_NAMES=a|b|...   rank r's processor name is field r (processor_name_interposer.cc)
//   FIXTURE_SIZE=n          the job claims n ranks
//   FIXTURE_LOG_MESSAGES=1  every send and receive, and the run record's gather, is logged on
//                           standard error
//   FIXTURE_NO_CWD=1        the working directory cannot be read at program start
//   FIXTURE_LOG_OPEN_FILES=1 each rank logs on standard error its limit on open files as it was
//                           when it called MPI_Init
#include <dlfcn.h>
#include <mpi.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int world_rank() {
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

const char* type_name(MPI_Datatype type) {
  if (type == MPI_DOUBLE) return "DOUBLE";
  if (type == MPI_INT) return "INT";
  if (type == MPI_CHAR) return "CHAR";
  if (type == MPI_BYTE) return "BYTE";
  return "OTHER";
}

bool logging() { return std::getenv("FIXTURE_LOG_MESSAGES") != nullptr; }

}  // namespace

extern "C" {

int MPI_Init(int* argc, char*** argv) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const int rc = PMPI_Init(argc, argv);
  if (std::getenv("FIXTURE_LOG_OPEN_FILES"))
    std::fprintf(stderr, "open files at MPI_Init: rank=%d soft=%llu hard=%llu\n", world_rank(),
                 static_cast<unsigned long long>(files.rlim_cur),
                 static_cast<unsigned long long>(files.rlim_max));
  return rc;
}

int MPI_Comm_size(MPI_Comm comm, int* size) {
  const int rc = PMPI_Comm_size(comm, size);
  if (const char* fake = std::getenv("FIXTURE_SIZE")) *size = std::atoi(fake);
  return rc;
}

int MPI_Send(const void* buf, int count, MPI_Datatype type, int dest, int tag, MPI_Comm comm) {
  if (logging())
    std::fprintf(stderr, "send from=%d to=%d tag=%d type=%s count=%d world=%d\n", world_rank(),
                 dest, tag, type_name(type), count, comm == MPI_COMM_WORLD);
  return PMPI_Send(buf, count, type, dest, tag, comm);
}

int MPI_Recv(void* buf, int count, MPI_Datatype type, int source, int tag, MPI_Comm comm,
             MPI_Status* status) {
  const int rc = PMPI_Recv(buf, count, type, source, tag, comm, status);
  if (logging())
    std::fprintf(stderr, "recv at=%d from=%d tag=%d type=%s capacity=%d world=%d\n", world_rank(),
                 source, tag, type_name(type), count, comm == MPI_COMM_WORLD);
  return rc;
}

int MPI_Igather(const void* sendbuf, int sendcount, MPI_Datatype sendtype, void* recvbuf,
                int recvcount, MPI_Datatype recvtype, int root, MPI_Comm comm,
                MPI_Request* request) {
  if (logging())
    std::fprintf(stderr, "igather from=%d root=%d type=%s count=%d world=%d\n", world_rank(), root,
                 type_name(sendtype), sendcount, comm == MPI_COMM_WORLD);
  return PMPI_Igather(sendbuf, sendcount, sendtype, recvbuf, recvcount, recvtype, root, comm,
                      request);
}

char* getcwd(char* buf, size_t size) {
  if (!buf && std::getenv("FIXTURE_NO_CWD")) {
    errno = EACCES;
    return nullptr;
  }
  using Getcwd = char* (*)(char*, size_t);
  static const auto real = reinterpret_cast<Getcwd>(dlsym(RTLD_NEXT, "getcwd"));
  return real(buf, size);
}

}  // extern "C"
