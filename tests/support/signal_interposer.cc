// Preloaded into benchreport: FIXTURE_SIGNAL_AT_FCHMOD=N raises signal N in the first fchmod,
// the moment -o's temporary file is written and not yet renamed into place.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

extern "C" int fchmod(int fd, mode_t mode) {
  if (const char* signal_number = std::getenv("FIXTURE_SIGNAL_AT_FCHMOD"))
    raise(std::atoi(signal_number));
  using Fchmod = int (*)(int, mode_t);
  static const auto real = reinterpret_cast<Fchmod>(dlsym(RTLD_NEXT, "fchmod"));
  return real(fd, mode);
}
