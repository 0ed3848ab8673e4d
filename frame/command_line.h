// The programs' own options: --help and --version. Everything else on the command line belongs
// to the MPI launcher, which takes it before the program starts.
#pragma once

#include <string>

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

// The --help text of a program.
std::string help_text(const report_texts::ProgramTexts& texts);

// Exit statuses, for every rank.
inline constexpr int exit_saved = 0;
// Results not saved, out of memory, more ranks than tables, another MPI's launcher.
inline constexpr int exit_failed = 1;
inline constexpr int exit_wrong_usage = 2;

}  // namespace frame
