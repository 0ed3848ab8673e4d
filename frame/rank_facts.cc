#include "rank_facts.h"

#include <dirent.h>
#include <gnu/libc-version.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cpu_lists.h"

namespace frame {

namespace {

using report_texts::any_overlap;
using report_texts::cpu_list_of;
using report_texts::cpu_list_text;
using report_texts::CpuList;
using report_texts::parse_cpu_list;

template <std::size_t N>
void set_text(RankFacts& f, Fact which, char (&field)[N], const std::optional<std::string>& value) {
  // Too long for its field is unknown: a cut value would read as a different one.
  if (!value || value->size() >= N || value->find('\0') != std::string::npos) return;
  std::memcpy(field, value->data(), value->size());
  field[value->size()] = '\0';
  f.known |= 1u << static_cast<int>(which);
}

void set_number(RankFacts& f, Fact which, std::int64_t& field, std::optional<std::int64_t> value) {
  if (!value) return;
  field = *value;
  f.known |= 1u << static_cast<int>(which);
}

std::optional<std::string> first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

// The CPUs this process may run on; the set grows until it holds every CPU the kernel knows.
std::optional<std::vector<int>> allowed_cpus() {
  for (int count = 1024; count <= (1 << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    std::vector<int> cpus;
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int error = errno;
    if (read)
      for (int cpu = 0; cpu < count; ++cpu)
        if (CPU_ISSET_S(cpu, size, set)) cpus.push_back(cpu);
    CPU_FREE(set);
    if (read) return cpus;
    if (error != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// The NUMA nodes that hold any of the CPUs.
std::optional<std::string> numa_nodes_of(const CpuList& cpus) {
  DIR* dir = opendir("/sys/devices/system/node");
  if (!dir) return std::nullopt;
  std::vector<int> nodes;
  bool unreadable = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    int node = 0;
    if (!name.starts_with("node") || name.size() == 4) continue;
    const auto [end, error] = std::from_chars(name.data() + 4, name.data() + name.size(), node);
    if (error != std::errc() || end != name.data() + name.size()) continue;
    const auto list = first_line("/sys/devices/system/node/" + std::string(name) + "/cpulist");
    const auto node_cpus = list ? parse_cpu_list(*list) : std::nullopt;
    if (!node_cpus) {
      unreadable = true;
      continue;
    }
    if (any_overlap({&cpus, &*node_cpus})) nodes.push_back(node);
  }
  closedir(dir);
  if (unreadable || nodes.empty()) return std::nullopt;
  return cpu_list_text(cpu_list_of(nodes));
}

// The first "model name" of /proc/cpuinfo.
std::optional<std::string> cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("model name")) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return std::nullopt;
}

std::optional<std::string> kernel_release() {
  utsname about{};
  if (uname(&about) != 0) return std::nullopt;
  return std::string(about.release);
}

std::optional<std::int64_t> page_size() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? std::optional<std::int64_t>(size) : std::nullopt;
}

std::optional<std::int64_t> memory_total() {
  struct sysinfo about {};
  if (sysinfo(&about) != 0) return std::nullopt;
  const unsigned long long bytes =
      static_cast<unsigned long long>(about.totalram) * std::max(about.mem_unit, 1u);
  return static_cast<std::int64_t>(bytes);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::optional<std::string> chosen_word(std::string_view choices) {
  const std::size_t open = choices.find('[');
  const std::size_t close = choices.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  return std::string(choices.substr(open + 1, close - open - 1));
}

RankFacts read_rank_facts(int rank, const char* host) {
  RankFacts f;
  f.rank = rank;
  std::snprintf(f.host, sizeof f.host, "%s", host);
  const auto cpus = allowed_cpus();
  if (cpus && !cpus->empty()) {
    const CpuList list = cpu_list_of(*cpus);
    set_text(f, Fact::cpus, f.cpus, cpu_list_text(list));
    set_text(f, Fact::numa_nodes, f.numa_nodes, numa_nodes_of(list));
    set_text(f, Fact::governor, f.governor,
             first_line("/sys/devices/system/cpu/cpu" + std::to_string(cpus->front()) +
                        "/cpufreq/scaling_governor"));
  }
  const auto online = first_line("/sys/devices/system/cpu/online");
  if (online && parse_cpu_list(*online)) set_text(f, Fact::online_cpus, f.online_cpus, online);
  set_text(f, Fact::cpu_model, f.cpu_model, cpu_model());
  set_text(f, Fact::kernel, f.kernel, kernel_release());
  const auto thp = first_line("/sys/kernel/mm/transparent_hugepage/enabled");
  set_text(f, Fact::transparent_hugepages, f.transparent_hugepages,
           thp ? chosen_word(*thp) : std::nullopt);
  set_number(f, Fact::page_size, f.page_size, page_size());
  set_number(f, Fact::memory_total, f.memory_total, memory_total());
  set_text(f, Fact::libc, f.libc, std::string("glibc ") + gnu_get_libc_version());
  set_text(f, Fact::glibc_tunables, f.glibc_tunables, environment("GLIBC_TUNABLES"));
  return f;
}

}  // namespace frame
