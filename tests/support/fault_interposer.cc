// Preloaded into procbench or membench: one rank computes wrongly, as a faulty core would.
// KELVARY_FAULT names the fault, KELVARY_FAULT_RANK the rank (from the launcher's variables):
// powq, exp, sin or log one unit in the last place off on every call, __modti3 off by one, or
// high_speeds: one bit flipped in one cell of the kept High speeds array once its kernel ran
// (at the first MPI_Igather, the facts' gather after all timing).
#include <dlfcn.h>
#include <mpi.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

int my_rank() {
  for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMI_RANK", "PMIX_RANK"})
    if (const char* v = std::getenv(name)) return std::atoi(v);
  return -1;
}

bool faulty(const char* fault) {
  static const char* const name = std::getenv("KELVARY_FAULT");
  static const char* const rank = std::getenv("KELVARY_FAULT_RANK");
  static const bool here = name && rank && std::atoi(rank) == my_rank();
  return here && std::strcmp(name, fault) == 0;
}

template <class Float>
Float off_by_one_ulp(Float x) {
  unsigned char b[sizeof x];
  std::memcpy(b, &x, sizeof x);
  b[0] ^= 1;
  std::memcpy(&x, b, sizeof x);
  return x;
}

template <class F>
F next(const char* library, const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) f = dlsym(dlopen(library, RTLD_NOW | RTLD_GLOBAL), name);
  return reinterpret_cast<F>(f);
}

void* high_speeds_array = nullptr;
std::size_t high_speeds_bytes = 0;

}  // namespace

extern "C" {

double exp(double x) {
  static const auto real = next<double (*)(double)>("libm.so.6", "exp");
  const double r = real(x);
  return faulty("exp") ? off_by_one_ulp(r) : r;
}
double sin(double x) {
  static const auto real = next<double (*)(double)>("libm.so.6", "sin");
  const double r = real(x);
  return faulty("sin") ? off_by_one_ulp(r) : r;
}
double log(double x) {
  static const auto real = next<double (*)(double)>("libm.so.6", "log");
  const double r = real(x);
  return faulty("log") ? off_by_one_ulp(r) : r;
}
__float128 powq(__float128 x, __float128 y) {
  static const auto real =
      next<__float128 (*)(__float128, __float128)>("libquadmath.so.0", "powq");
  const __float128 r = real(x, y);
  return faulty("powq") ? off_by_one_ulp(r) : r;
}
__int128 __modti3(__int128 a, __int128 b) {
  static const auto real = next<__int128 (*)(__int128, __int128)>("libgcc_s.so.1", "__modti3");
  const __int128 r = real(a, b);
  return faulty("__modti3") ? r + 1 : r;
}

int MPI_Igather(const void* send, int send_count, MPI_Datatype send_type, void* receive,
                int receive_count, MPI_Datatype receive_type, int root, MPI_Comm comm,
                MPI_Request* request) {
  static bool flipped = false;
  if (!flipped && high_speeds_array && faulty("high_speeds")) {
    flipped = true;
    static_cast<unsigned char*>(high_speeds_array)[high_speeds_bytes / 2 + 3] ^= 0x10;
  }
  return PMPI_Igather(send, send_count, send_type, receive, receive_count, receive_type, root,
                      comm, request);
}

}  // extern "C"

// The High speeds array is membench's largest array allocation by far (the frame's own are a few
// KiB), and it is kept.
void* operator new[](std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (size > high_speeds_bytes) {
    high_speeds_array = p;
    high_speeds_bytes = size;
  }
  return p;
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
