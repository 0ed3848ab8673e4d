// benchreport's subcommands as one table: each entry its name, its description, whether it takes
// B after "--", and the two functions over its own options struct, one that defines them with
// CLI11 and one that runs the command. --help, the manual page, the placement of options among B
// and main's dispatch all read the table, so a new command is one entry and its own files.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "commands.h"

namespace benchreport {

// What a command runs on besides its own options.
struct Given {
  const CLI::App& command;          // as parsed: which of its options were given
  std::vector<std::string> others;  // B, the files after "--"
};

// A command's options as its CLI::App fills them in, and the command that runs on them.
class DefinedOptions {
 public:
  virtual ~DefinedOptions() = default;
  // Reads the runs, computes the model, renders it to standard output or the file -o names, and
  // says what it found; throws InputError for an input or a command line that cannot work.
  virtual Outcome run(const Given& given) const = 0;
};

// B after "--": whether the command takes it, and the message when "--" is missing (nullptr
// when B may be left out).
struct Others {
  bool taken = false;
  const char* missing = nullptr;
};

// One subcommand.
struct Command {
  const char* name;
  const char* description;
  Others others;
  // Makes the command's options and defines them into `command`, which must not outlive them.
  std::unique_ptr<DefinedOptions> (*define)(CLI::App& command);
};

// An entry's `define` from the command's two functions over its options struct.
template <class Options, void (*define_options)(CLI::App&, Options&),
          Outcome (*run_options)(const Options&, const Given&)>
std::unique_ptr<DefinedOptions> defining(CLI::App& command) {
  struct Defined final : DefinedOptions {
    Options options;
    Outcome run(const Given& given) const override { return run_options(options, given); }
  };
  auto defined = std::make_unique<Defined>();
  define_options(command, defined->options);
  return defined;
}

// Every subcommand, in the order --help and the manual page list them.
std::span<const Command> command_table();

// A command as define_commands made it: its entry, its CLI::App, its options.
struct DefinedCommand {
  const Command* entry;
  CLI::App* app;
  std::unique_ptr<DefinedOptions> options;
};

// The whole command line, into `app`: every command of the table, --version printing `version`,
// and the exit statuses as the footer. What it returns holds the options that `app` fills in,
// and must outlive `app`'s parsing.
[[nodiscard]] std::vector<DefinedCommand> define_commands(CLI::App& app,
                                                          const std::string& version);

// The command named `name`, or nullptr.
const DefinedCommand* command_named(const std::vector<DefinedCommand>& commands,
                                    const std::string& name);

// "--" divides A from B; CLI11 would take both as one list. Takes B out of `args` (the whole
// command line, args[1] naming `command`) into `others`, leaving the command's own options among
// it to CLI11. Returns the message when they cannot work, else "" (also without "--", which the
// entry's `missing` then words, and for --help).
std::string take_others(std::vector<char*>& args, const DefinedCommand& command,
                        std::vector<std::string>& others);

}  // namespace benchreport
