#include "rank_checks.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "start_up.h"

namespace frame {

namespace {

// The features by which glibc's libm picks its variants of exp, sin, log and pow.
void read_cpu_features(char (&out)[64]) {
  std::string features;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const auto add = [&](bool has, const char* name) {
    if (!has) return;
    if (!features.empty()) features += ' ';
    features += name;
  };
  add(__builtin_cpu_supports("sse4.1"), "sse4.1");
  add(__builtin_cpu_supports("avx"), "avx");
  add(__builtin_cpu_supports("avx2"), "avx2");
  add(__builtin_cpu_supports("fma"), "fma");
  add(__builtin_cpu_supports("avx512f"), "avx512f");
#endif
  std::strncpy(out, features.c_str(), sizeof out - 1);
}

}  // namespace

WorkloadCheck& check_of(RankChecks& checks, const report_texts::WorkloadTexts& workload) {
  const auto& all = program().workloads;
  for (std::size_t i = 0; i < all.size() && i < most_checked_workloads; ++i)
    if (all[i] == &workload) return checks.workloads[i];
  // Every program's workloads fit; a workload of no program is a mistake in its main.
  std::abort();
}

std::string library_file(const char* soname, const char* symbol) {
  void* const handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return "";
  Dl_info info{};
  void* const address = dlsym(handle, symbol);
  std::string file;
  if (address && dladdr(address, &info) && info.dli_fname) {
    char resolved[PATH_MAX];
    file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  }
  dlclose(handle);
  return file;
}

RankChecks run_rank_checks(int rank, RankCheck check) {
  RankChecks checks;
  checks.rank = rank;
  read_cpu_features(checks.cpu_features);
  if (check) check(checks);
  return checks;
}

}  // namespace frame
