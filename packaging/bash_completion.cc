// Writes benchreport's bash completion from its command line, the table that --help and the
// manual page read, so that a new command or option completes without a list of its own.
// Usage: bash_completion > benchreport
#include <cstdio>
#include <string>
#include <vector>

#include "command_table.h"

namespace {

// A word list as the script quotes it: names are letters, digits and '-' only.
std::string words(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& w : list) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

int main() {
  CLI::App app;
  const auto commands = benchreport::define_commands(app, "");
  std::vector<std::string> names;
  std::string cases;
  for (const benchreport::DefinedCommand& command : commands) {
    names.push_back(command.entry->name);
    std::vector<std::string> options, valued;
    for (const CLI::Option* o : command.app->get_options()) {
      if (o->get_positional()) continue;
      std::vector<std::string> spelled;
      for (const std::string& l : o->get_lnames()) spelled.push_back("--" + l);
      for (const std::string& s : o->get_snames()) spelled.push_back("-" + s);
      options.insert(options.end(), spelled.begin(), spelled.end());
      if (o->get_items_expected_max() > 0)
        valued.insert(valued.end(), spelled.begin(), spelled.end());
    }
    cases += "    " + std::string(command.entry->name) + ") options=\"" + words(options) +
             "\" valued=\" " + words(valued) + " \" ;;\n";
  }
  std::string script =
      "# bash completion for benchreport: its commands, each command's options and file names.\n"
      "# Made from benchreport's own command line by packaging/bash_completion.cc.\n"
      "_benchreport() {\n"
      "  local cur prev words cword\n"
      "  _init_completion || return\n"
      "  local command='' i\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    case ${words[i]} in -*) ;; *) command=${words[i]}; break ;; esac\n"
      "  done\n"
      "  if [[ -z $command ]]; then\n"
      "    COMPREPLY=($(compgen -W '" + words(names) + " --help --version' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  local options='' valued=' '\n"
      "  case $command in\n" + cases +
      "    *) return ;;\n"
      "  esac\n"
      "  # An option's value is a file name, and so is every other word, on either side of \"--\".\n"
      "  if [[ $valued == *\" $prev \"* ]]; then\n"
      "    _filedir\n"
      "  elif [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  else\n"
      "    _filedir\n"
      "  fi\n"
      "} &&\n"
      "  complete -F _benchreport benchreport\n";
  std::fputs(script.c_str(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
