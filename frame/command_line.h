// The programs' own options: --help and --version. Everything else on the command line belongs
// to the MPI launcher, which takes it before the program starts.
#pragma once

#include <string>
#include <vector>

#include "report_texts.h"

namespace frame {

// done: the answer was written; unwritten: writing it failed (a full disk, a closed output).
enum class CommandLine { run, done, unwritten, wrong };

// What the arguments ask for; rank 0 prints the help, the version or the error. A request for
// help never starts a run.
CommandLine read_command_line(int argc, char** argv, const report_texts::ProgramTexts& texts,
                              bool prints);

// The launcher of the MPI the program is built for, as its help names it: "mpirun" for Open MPI,
// "mpiexec.mpich" for MPICH.
const char* own_launcher();

// The parts of a program's --help text, each as --help prints it (lines end with '\n'), for
// the manual page to take one by one.
struct HelpSections {
  std::vector<std::string> usage;  // the synopsis lines, "mpirun [launcher options] ..."
  std::string description;         // what a run does, up to the list of workloads
  std::vector<std::string> workload_titles, workload_whats;
  std::string run_time;               // how long a run takes and what it needs
  std::string result_file;            // where the report goes
  std::string result_file_name;       // the result file's name, indented, over two lines
  std::string result_file_notes;      // the name's line break and run number, standard input
  std::vector<std::string> examples;  // command lines
  std::string progress;               // the lines on standard error
  std::string exit_status;
};

// The program's own options, as the manual page lists them.
struct OptionText {
  const char* names;  // "-h, --help"
  const char* what;
};
inline constexpr OptionText program_options[] = {
    {"-h, --help", "Print the help text and exit; no run starts."},
    {"--version", "Print the program's name and version and exit."},
};

HelpSections help_sections(const report_texts::ProgramTexts& texts);

// The --help text of a program: its sections in order.
std::string help_text(const report_texts::ProgramTexts& texts);

// Exit statuses, for every rank.
inline constexpr int exit_saved = 0;
// Results not saved, out of memory, more ranks than tables, another MPI's launcher.
inline constexpr int exit_failed = 1;
inline constexpr int exit_wrong_usage = 2;

}  // namespace frame
