// benchreport's bash completion as Debian's bash-completion loads it: the commands, each
// command's options as its CLI11 definition has them, and file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "command_table.h"
#include "support/built_paths.h"
#include "support/job_runner.h"

using namespace test_support;

namespace {

// The completions of a command line (cursor at its end) in a clean bash with bash-completion
// and the generated file loaded, one a line, sorted.
std::vector<std::string> completions(const std::string& line, const std::string& directory = "") {
  const std::string script =
      "shopt -s extglob progcomp; . /usr/share/bash-completion/bash_completion; "
      ". \"$2\"; "
      "COMP_LINE=\"$1\"; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<< \"$COMP_LINE\"; "
      "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
      "_benchreport benchreport \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; "
      "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  JobOptions options;
  options.working_directory = directory;
  const JobResult run = run_job({"env", "-i", "PATH=/usr/bin:/bin", "bash", "--noprofile", "--norc",
                                 "-c", script, "completion", line, built::bash_completion},
                                options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines = split_lines(run.out);
  lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
  return lines;
}

TEST(Completion, CommandsOptionsAndFileNames) {
  TempDir dir;
  std::ofstream(dir.path() + "/results_a.txt") << "";
  std::ofstream(dir.path() + "/results_b.txt") << "";
  std::ofstream(dir.path() + "/other.txt") << "";
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"benchreport co", {"compare"}},
      {"benchreport hosts --th", {"--threshold"}},
      {"benchreport --ver", {"--version"}},
      {"benchreport summary res", {"results_a.txt", "results_b.txt"}},
      // An option's value is a file name, never an option; a flag takes no value.
      {"benchreport chart -o --", {}},
      {"benchreport chart -o oth", {"other.txt"}},
      {"benchreport hosts --json --th", {"--threshold"}},
      {"benchreport compare results_a.txt -- results_", {"results_a.txt", "results_b.txt"}},
      {"benchreport json --th", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(completions(c.line, dir.path()), c.expected) << c.line;
}

// Every option that a command defines, as --help shows it, completes after "-", and nothing else.
TEST(Completion, EachCommandsOptionsAreItsDefinitions) {
  CLI::App app;
  const auto commands = benchreport::define_commands(app, "");
  for (const benchreport::DefinedCommand& command : commands) {
    std::set<std::string> defined;
    for (const CLI::Option* o : command.app->get_options()) {
      for (const std::string& l : o->get_lnames()) defined.insert("--" + l);
      for (const std::string& s : o->get_snames()) defined.insert("-" + s);
    }
    const std::vector<std::string> got =
        completions("benchreport " + std::string(command.entry->name) + " -");
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), defined) << command.entry->name;
  }
}

}  // namespace
