// benchreport's table of commands: B after "--" taken out of the command line, with each option
// among it placed as the command's own CLI11 definition says, and left to CLI11.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_table.h"

namespace {

using benchreport::DefinedCommand;

struct Split {
  std::vector<std::string> args;
  std::vector<std::string> left, others;  // what CLI11 is left with, and B
  std::string message;
};

TEST(CommandTable, TakesBAfterTheDividerAndLeavesTheCommandsOwnOptions) {
  const Split splits[] = {
      {{"compare", "a", "--", "b", "c"}, {"compare", "a"}, {"b", "c"}, ""},
      // A flag, an option with its value in the next word, and one with it in the same word.
      {{"compare", "a", "--", "b", "--json", "--names", "x,y", "c"},
       {"compare", "a", "--json", "--names", "x,y"},
       {"b", "c"},
       ""},
      {{"compare", "a", "--", "--names=x,y", "b"}, {"compare", "a", "--names=x,y"}, {"b"}, ""},
      // Another command's option is no option of compare's: a file, as CLI11 would refuse it.
      {{"compare", "a", "--", "b", "--threshold", "50"},
       {"compare", "a"},
       {"b", "--threshold", "50"},
       ""},
      {{"html", "a", "--", "b", "-o", "page.html"}, {"html", "a", "-o", "page.html"}, {"b"}, ""},
      {{"html", "a", "--", "b", "-opage.html"}, {"html", "a", "-opage.html"}, {"b"}, ""},
      // compare needs B; html's is optional; --help asks for neither.
      {{"compare", "a", "b"},
       {"compare", "a", "b"},
       {},
       "compare: give the two groups as A... -- B..."},
      {{"compare", "a", "--help"}, {"compare", "a", "--help"}, {}, ""},
      {{"html", "a", "-o", "page.html"}, {"html", "a", "-o", "page.html"}, {}, ""},
      {{"html", "a", "--", "-o", "page.html"},
       {"html", "a", "-o", "page.html"},
       {},
       "html: no files after \"--\""},
      {{"compare", "a", "--"}, {"compare", "a"}, {}, "compare: no files after \"--\""},
  };
  CLI::App app;
  const std::vector<DefinedCommand> commands = benchreport::define_commands(app, "");
  for (const Split& s : splits) {
    std::vector<std::string> words{"benchreport"};
    words.insert(words.end(), s.args.begin(), s.args.end());
    SCOPED_TRACE(testing::PrintToString(words));
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    const DefinedCommand* command = benchreport::command_named(commands, s.args[0]);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->entry->others.taken);
    std::vector<std::string> others;
    EXPECT_EQ(benchreport::take_others(args, *command, others), s.message);
    EXPECT_EQ(others, s.others);
    const std::vector<std::string> left(args.begin() + 1, args.end());
    EXPECT_EQ(left, s.left);
  }
}

// The table is the command line: every entry a subcommand of its own, in the table's order, and
// only compare and html take B.
TEST(CommandTable, EveryEntryIsOneSubcommandInOrder) {
  CLI::App app;
  const std::vector<DefinedCommand> commands = benchreport::define_commands(app, "");
  const std::vector<CLI::App*> subcommands = app.get_subcommands({});
  ASSERT_EQ(subcommands.size(), benchreport::command_table().size());
  ASSERT_EQ(commands.size(), subcommands.size());
  std::vector<std::string> taking_b;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i].entry, &benchreport::command_table()[i]);
    EXPECT_EQ(commands[i].app, subcommands[i]);
    EXPECT_EQ(subcommands[i]->get_name(), commands[i].entry->name);
    EXPECT_EQ(benchreport::command_named(commands, commands[i].entry->name), &commands[i]);
    if (commands[i].entry->others.taken) taking_b.push_back(commands[i].entry->name);
  }
  EXPECT_EQ(taking_b, (std::vector<std::string>{"compare", "html"}));
  EXPECT_EQ(benchreport::command_named(commands, "hello"), nullptr);
}

}  // namespace
