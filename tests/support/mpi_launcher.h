// How the tests start MPI jobs with this build tree's own launcher: Open MPI's mpirun or MPICH's
// hydra. Every test that starts a job builds its launch line here.
#pragma once

#include <string>
#include <vector>

#include "support/job_runner.h"

namespace test_support {

enum class MpiFlavour { openmpi, mpich };

// The flavour this build tree was configured for (KELVARY_MPI_FLAVOUR).
MpiFlavour mpi_flavour();

// FindMPI's launch line: MPIEXEC_EXECUTABLE MPIEXEC_NUMPROC_FLAG n MPIEXEC_PREFLAGS,
// oversubscription allowed, launcher_args, the program, MPIEXEC_POSTFLAGS. The program's own
// arguments follow.
std::vector<std::string> mpi_command(int ranks, const std::string& program,
                                     const std::vector<std::string>& launcher_args = {});

// One part of a job of several command lines: its ranks run command (program and arguments).
struct RankGroup {
  int ranks;
  std::vector<std::string> command;
};

// Debian's launcher of the other flavour (/usr/bin/mpiexec.mpich for an Open MPI tree, and
// the reverse), and a job of n ranks of program under it, oversubscription allowed: a launcher
// this tree's programs must refuse.
std::string other_flavours_launcher();
std::vector<std::string> other_flavours_command(int ranks, const std::string& program);

// A job of several parts (MPMD), ranks numbered in order of the parts; launcher_args hold for
// every part (mpirun takes them in each part, since its -x holds only for its own part).
std::vector<std::string> mpi_command(const std::vector<RankGroup>& groups,
                                     const std::vector<std::string>& launcher_args = {});

// Launcher arguments that give every rank these variables: "NAME=value", or "NAME" for the
// value in the launcher's own environment.
std::vector<std::string> every_rank_env(const std::vector<std::string>& variables);

// The environment every launch gets: Open MPI's consent to run as root, only when root (hydra
// needs none).
std::vector<std::string> launcher_env();

// Launcher arguments that bind each rank to one core of its own.
std::vector<std::string> bind_to_core();

// The CPUs this process may run on (its affinity: a cgroup's cpuset, narrowed by any taskset), in
// increasing order.
std::vector<int> usable_cpus();

// The CPUs of this process's cpuset (a CI job's, a Slurm job's or a container's cgroup; the online
// ones outside any), in increasing order: the ones both launchers place ranks on and number from
// their first, whatever a taskset leaves this process.
std::vector<int> cpuset_cpus();

// The launcher's number for a kernel CPU of the cpuset: Open MPI numbers the cpuset's CPUs from 0
// (in a cpuset of 12-13, its 0 and 1 are CPUs 12 and 13), hydra's user binding takes the kernel's.
int launcher_cpu_number(int cpu);

// Launcher arguments that bind rank r to the r-th of these kernel CPUs alone.
std::vector<std::string> bind_to_cpus(const std::vector<int>& cpus);

// Launcher arguments that leave every rank on all of the launcher's CPUs.
std::vector<std::string> bind_to_nothing();

// What the launcher says when a rank is killed by this signal.
std::string killed_rank_text(int signal_number);

// Where the launcher says it: mpirun on standard error, hydra on standard output.
const std::string& launcher_report(const JobResult& job);

// The signal with which the launcher ends the other ranks when one fails: mpirun's SIGTERM,
// which their handlers see; hydra's SIGKILL, which no handler sees.
int other_ranks_ending_signal();

// The flavour's MPI_MAX_PROCESSOR_NAME: the longest processor name, with its terminating zero.
int max_processor_name();

// The variables in which the launcher gives each rank the job's size and its own number.
std::string size_variable();
std::string rank_variable();

}  // namespace test_support
