#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace frame {

using namespace report_texts;

namespace {

// How a job of the MPI this program is built for is started, for the help's lines.
struct LauncherTexts {
  const char* launcher;
  const char* one_rank_per_core;
  const char* host_file;
  const char* slurm_interface;  // srun's --mpi
};

#if defined(KELVARY_MPICH)
constexpr LauncherTexts launcher_texts{.launcher = "mpiexec.mpich",
                                       .one_rank_per_core = "-bind-to core",
                                       .host_file = "-f hosts",
                                       .slurm_interface = "pmi2"};
#else
constexpr LauncherTexts launcher_texts{.launcher = "mpirun",
                                       .one_rank_per_core = "--map-by core --bind-to core",
                                       .host_file = "--hostfile hosts",
                                       .slurm_interface = "pmix"};
#endif

}  // namespace

const char* own_launcher() { return launcher_texts.launcher; }

HelpSections help_sections(const ProgramTexts& t) {
  const std::string name = t.name;
  const LauncherTexts& l = launcher_texts;
  const std::string srun =
      std::string("srun --mpi=") + l.slurm_interface + " --input=none --kill-on-bad-exit=1";
  HelpSections h;
  h.usage = {std::string(l.launcher) + " [launcher options] " + name + " < /dev/null",
             srun + " [-N hosts] [--ntasks-per-node=n] " + name, name + " --help | --version"};
  h.description = name + " measures " + t.measures +
                  " of every rank of an MPI job. Rank 0 times each\n"
                  "workload in its single phase while every other rank times it too and sends "
                  "its figures\nto rank 0, which prints one report. The workloads:\n";
  for (const WorkloadTexts* w : t.workloads) {
    h.workload_titles.push_back(w->title);
    h.workload_whats.push_back(w->what);
  }
  h.run_time = std::string(t.run_time) + "\n";
  h.result_file =
      "The report goes to standard output and to a new file in the working directory:\n";
  h.result_file_name = std::string("  ") + t.file_name_prefix + "<zone>" + file_name_time_mark +
                       "<date>\n  " + file_name_host_mark + "<rank 0's host>" +
                       file_name_extension + "\n";
  h.result_file_notes =
      std::string(
          "(the date ends with a line break, so the name holds one; a name already taken gets\n"
          "\" (2)\", \" (3)\", ... before \"") +
      file_name_extension +
      "\"). At the end rank 0 waits for Enter: give the launcher\n"
      "/dev/null as its standard input in batch jobs.\n";
  h.examples = {
      std::string(l.launcher) + " " + l.one_rank_per_core + " -n 16 " + name + " < /dev/null",
      std::string(l.launcher) + " " + l.host_file + " " + l.one_rank_per_core + " " + name +
          " < /dev/null",
      srun + " -N 4 --ntasks-per-node=16 " + name};
  h.progress =
      "Rank 0 writes a line of progress to standard error before each phase; 2>/dev/null\n"
      "silences them.\n";
  h.exit_status =
      "Exit status: 0 when the results were saved; 1 when they were not (the file could not be\n"
      "created or written, or it was removed), when a rank ran out of memory, the job has\n"
      "more than " +
      std::to_string(max_ranks) +
      " ranks or another MPI's launcher started it; 2 for an unknown argument. A rank\n"
      "that is killed ends the whole job with a non-zero status.\n";
  return h;
}

std::string help_text(const ProgramTexts& t) {
  const HelpSections s = help_sections(t);
  std::string h = "Usage: " + s.usage[0] + "\n";
  for (std::size_t i = 1; i < s.usage.size(); ++i) h += "       " + s.usage[i] + "\n";
  h += "\n" + s.description;
  std::size_t width = 0;
  for (const std::string& title : s.workload_titles) width = std::max(width, title.size());
  for (std::size_t i = 0; i < s.workload_titles.size(); ++i)
    h += "  " + s.workload_titles[i] + std::string(width + 2 - s.workload_titles[i].size(), ' ') +
         s.workload_whats[i] + "\n";
  h += "\n" + s.run_time + "\n" + s.result_file + s.result_file_name + s.result_file_notes;
  h += "\nExamples:\n";
  for (const std::string& example : s.examples) h += "  " + example + "\n";
  return h + "\n" + s.progress + "\n" + s.exit_status;
}

CommandLine read_command_line(int argc, char** argv, const ProgramTexts& t, bool prints) {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      if (prints) std::fprintf(stderr, "%s: unknown argument '%s'; see --help\n", t.name, argv[i]);
      return CommandLine::wrong;
    }
  }
  if (!help && !version) return CommandLine::run;
  if (prints) {
    const std::string text = help ? help_text(t) : std::string(t.name) + " " KELVARY_VERSION "\n";
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
    if (!written) {
      std::fprintf(stderr, "%s: writing standard output failed: %s\n", t.name,
                   std::strerror(errno ? errno : EIO));
      return CommandLine::unwritten;
    }
  }
  return CommandLine::done;
}

}  // namespace frame
