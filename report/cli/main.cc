// benchreport: reads the result files of procbench and membench and prints them as JSON, CSV,
// statistics over runs, a comparison of two groups of runs, a health check of the hosts, an
// SVG chart, or an HTML page of them all. The commands are the entries of command_table.h.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <iostream>

#include "command_support.h"
#include "command_table.h"
#include "errors.h"
#include "kelvary_version.h"

using namespace benchreport;

namespace {

int refuse(const std::string& message) {
  std::cerr << program_name << ": " << message << "\n";
  return input_error;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (| head) is a failed write, said and exit status 1, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app;
  const std::string version = std::string(program_name) + " " KELVARY_VERSION "\n";
  const std::vector<DefinedCommand> commands = define_commands(app, version);

  // A first word that is no subcommand is named as such.
  const DefinedCommand* named = argc > 1 ? command_named(commands, argv[1]) : nullptr;
  if (argc > 1 && argv[1][0] != '-' && !named)
    return refuse(std::string("unknown subcommand \"") + argv[1] + "\"; see benchreport --help");

  std::vector<char*> args(argv, argv + argc);
  std::vector<std::string> others;
  if (named && named->entry->others.taken)
    if (const std::string message = take_others(args, *named, others); !message.empty())
      return refuse(message);
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help() << std::flush;
    return std::cout ? written : output_error;
  } catch (const CLI::CallForVersion&) {
    std::cout << version << std::flush;
    return std::cout ? written : output_error;
  } catch (const CLI::ParseError& e) {
    return refuse(std::string(e.what()) + "; see benchreport --help");
  }

  // Exactly one command was parsed: the root requires one, and takes no other.
  const DefinedCommand& parsed = *std::find_if(
      commands.begin(), commands.end(), [](const DefinedCommand& c) { return c.app->parsed(); });
  try {
    return exit_status(parsed.options->run({*parsed.app, std::move(others)}));
  } catch (const InputError& e) {
    return refuse(e.what());
  } catch (const std::exception& e) {
    std::cerr << program_name << ": " << e.what() << "\n";
    return output_error;
  }
}
