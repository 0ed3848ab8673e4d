#include "support/mpi_launcher.h"

// Only the C interface: the limits are constants of the header.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

#include "support/built_paths.h"
#include "support/run_records.h"

namespace test_support {

namespace {

// A CMake list (items separated by ';') as arguments; empty items are none.
std::vector<std::string> cmake_list(std::string_view list) {
  std::vector<std::string> items;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(';'), list.size());
    if (end > 0) items.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return items;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& items) {
  to.insert(to.end(), items.begin(), items.end());
}

// hydra allows more ranks than cores by itself and rejects --oversubscribe.
std::vector<std::string> oversubscription() {
  if (mpi_flavour() == MpiFlavour::openmpi) return {"--oversubscribe"};
  return {};
}

}  // namespace

MpiFlavour mpi_flavour() {
  return std::string_view(KELVARY_MPI_FLAVOUR) == "mpich" ? MpiFlavour::mpich : MpiFlavour::openmpi;
}

std::vector<std::string> mpi_command(int ranks, const std::string& program,
                                     const std::vector<std::string>& launcher_args) {
  std::vector<std::string> command{built::launcher, MPIEXEC_NUMPROC_FLAG, std::to_string(ranks)};
  append(command, cmake_list(MPIEXEC_PREFLAGS));
  append(command, oversubscription());
  append(command, launcher_args);
  command.push_back(program);
  append(command, cmake_list(MPIEXEC_POSTFLAGS));
  return command;
}

std::string other_flavours_launcher() {
  return mpi_flavour() == MpiFlavour::openmpi ? "/usr/bin/mpiexec.mpich"
                                              : "/usr/bin/mpiexec.openmpi";
}

std::vector<std::string> other_flavours_command(int ranks, const std::string& program) {
  std::vector<std::string> command{other_flavours_launcher(), "-n", std::to_string(ranks)};
  if (mpi_flavour() == MpiFlavour::mpich) command.push_back("--oversubscribe");
  command.push_back(program);
  return command;
}

std::vector<std::string> mpi_command(const std::vector<RankGroup>& groups,
                                     const std::vector<std::string>& launcher_args) {
  const bool in_each_part = mpi_flavour() == MpiFlavour::openmpi;
  std::vector<std::string> command{built::launcher};
  append(command, oversubscription());
  if (!in_each_part) append(command, launcher_args);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) command.push_back(":");
    if (in_each_part) append(command, launcher_args);
    append(command, {MPIEXEC_NUMPROC_FLAG, std::to_string(groups[i].ranks)});
    append(command, cmake_list(MPIEXEC_PREFLAGS));
    append(command, groups[i].command);
    append(command, cmake_list(MPIEXEC_POSTFLAGS));
  }
  return command;
}

std::vector<std::string> every_rank_env(const std::vector<std::string>& variables) {
  std::vector<std::string> args;
  for (const std::string& variable : variables) {
    if (mpi_flavour() == MpiFlavour::openmpi) {
      append(args, {"-x", variable});
      continue;
    }
    // hydra hands every rank its own whole environment already; a value needs -genv.
    const std::size_t equals = variable.find('=');
    if (equals != std::string::npos)
      append(args, {"-genv", variable.substr(0, equals), variable.substr(equals + 1)});
  }
  return args;
}

// hydra needs none; under MPICH too, for the tests that start Open MPI's launcher on purpose.
std::vector<std::string> launcher_env() {
  if (geteuid() != 0) return {};
  return {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"};
}

std::vector<std::string> bind_to_core() {
  if (mpi_flavour() == MpiFlavour::openmpi) return {"--bind-to", "core"};
  return {"-bind-to", "core"};
}

std::vector<int> usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

std::vector<int> cpuset_cpus() {
  // cgroup v1's cpuset hierarchy, then v2's unified one, then the machine's.
  std::vector<std::string> files;
  std::string path;
  if (std::getline(std::ifstream("/proc/self/cpuset"), path) && !path.empty())
    files = {"/sys/fs/cgroup/cpuset" + path + "/cpuset.effective_cpus",
             "/sys/fs/cgroup" + path + "/cpuset.cpus.effective"};
  files.push_back("/sys/devices/system/cpu/online");
  for (const std::string& file : files) {
    std::string list;
    if (std::getline(std::ifstream(file), list) && !list.empty()) {
      const std::set<int> cpus = cpus_of_list(list);
      return {cpus.begin(), cpus.end()};
    }
  }
  return usable_cpus();
}

int launcher_cpu_number(int cpu) {
  if (mpi_flavour() == MpiFlavour::mpich) return cpu;
  const std::vector<int> cpuset = cpuset_cpus();
  return static_cast<int>(std::lower_bound(cpuset.begin(), cpuset.end(), cpu) - cpuset.begin());
}

std::vector<std::string> bind_to_cpus(const std::vector<int>& cpus) {
  std::string list;
  for (const int cpu : cpus) {
    if (!list.empty()) list += ',';
    list += std::to_string(launcher_cpu_number(cpu));
  }
  if (mpi_flavour() == MpiFlavour::openmpi)
    return {"--cpu-list", list, "--bind-to", "cpu-list:ordered"};
  return {"-bind-to", "user:" + list};
}

std::vector<std::string> bind_to_nothing() {
  if (mpi_flavour() == MpiFlavour::openmpi) return {"--bind-to", "none"};
  return {"-bind-to", "none"};
}

std::string killed_rank_text(int signal_number) {
  const std::string number = std::to_string(signal_number);
  if (mpi_flavour() == MpiFlavour::openmpi) return "exited on signal " + number;
  return std::string("YOUR APPLICATION TERMINATED WITH THE EXIT STRING: ") +
         strsignal(signal_number) + " (signal " + number + ")";
}

const std::string& launcher_report(const JobResult& job) {
  return mpi_flavour() == MpiFlavour::openmpi ? job.err : job.out;
}

int other_ranks_ending_signal() { return mpi_flavour() == MpiFlavour::openmpi ? SIGTERM : SIGKILL; }

int max_processor_name() { return MPI_MAX_PROCESSOR_NAME; }

std::string size_variable() {
  return mpi_flavour() == MpiFlavour::openmpi ? "OMPI_COMM_WORLD_SIZE" : "PMI_SIZE";
}

std::string rank_variable() {
  return mpi_flavour() == MpiFlavour::openmpi ? "OMPI_COMM_WORLD_RANK" : "PMI_RANK";
}

}  // namespace test_support
