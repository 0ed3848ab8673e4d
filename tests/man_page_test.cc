// The manual pages: every section a Debian page has, every subcommand and option that the
// programs take, and pages that man and lexgrog read without a complaint.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "command_line.h"
#include "command_table.h"
#include "membench_texts.h"
#include "procbench_texts.h"
#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

const char* const programs[] = {"procbench", "membench", "benchreport"};

std::string page_of(const std::string& program) {
  const JobResult r = run_job({built::man_page, program});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

// A name as the page writes it in bold: "\fB\-\-json\fR".
std::string in_bold(const std::string& name) {
  std::string out = "\\fB";
  for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out + "\\fR";
}

// The page's text from the heading `from` up to the next heading of the same level or above.
std::string section(const std::string& page, const std::string& from) {
  const std::size_t at = page.find(from + "\n");
  if (at == std::string::npos) return "";
  std::size_t end = page.find("\n.SH ", at + 1);
  if (from.starts_with(".SS")) end = std::min(end, page.find("\n.SS ", at + 1));
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ManPage, HasEverySectionOfADebianPageInOrder) {
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    const std::string page = page_of(program);
    EXPECT_TRUE(page.starts_with(std::string(".TH ") + program + " 1 "));
    std::size_t last = 0;
    for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
                             "EXAMPLES", "SEE ALSO"}) {
      const std::size_t at = page.find(std::string("\n.SH ") + name + "\n");
      ASSERT_NE(at, std::string::npos) << name;
      EXPECT_GT(at, last) << name;
      last = at;
      EXPECT_GT(section(page, std::string(".SH ") + name).size(), std::strlen(name) + 6) << name;
    }
  }
}

// Every subcommand is described and has its synopsis line and its options; every option of
// each is listed under it, and the program's own options at the top.
TEST(ManPage, BenchreportsHasEverySubcommandAndOption) {
  CLI::App app;
  const auto defined = benchreport::define_commands(app, "");
  const std::string page = page_of("benchreport");
  auto names_of = [](const CLI::Option* o) {
    std::vector<std::string> names;
    if (o->get_positional()) return std::vector<std::string>{"\\fI" + o->get_name() + "\\fR"};
    for (const std::string& s : o->get_snames()) names.push_back(in_bold("-" + s));
    for (const std::string& l : o->get_lnames()) names.push_back(in_bold("--" + l));
    return names;
  };
  const std::string top = section(page, ".SH OPTIONS");
  for (const CLI::Option* o : app.get_options())
    for (const std::string& name : names_of(o))
      EXPECT_NE(top.find(name), std::string::npos) << name;
  const std::vector<CLI::App*> commands = app.get_subcommands({});
  EXPECT_EQ(commands.size(), 11u);
  for (const CLI::App* command : commands) {
    const std::string name = command->get_name();
    SCOPED_TRACE(name);
    EXPECT_NE(section(page, ".SH DESCRIPTION").find(".TP\n" + in_bold(name) + "\n"),
              std::string::npos);
    EXPECT_NE(section(page, ".SH SYNOPSIS").find(in_bold("benchreport " + name)),
              std::string::npos);
    const std::string options = section(page, ".SS " + name);
    ASSERT_FALSE(options.empty());
    for (const CLI::Option* o : command->get_options()) {
      if (o->get_name() == "--help") continue;
      for (const std::string& option : names_of(o))
        EXPECT_NE(options.find(option), std::string::npos) << option;
    }
  }
  for (const benchreport::ExitStatus& s : benchreport::exit_statuses())
    EXPECT_NE(section(page, ".SH EXIT STATUS").find(in_bold(std::to_string(s.status))),
              std::string::npos)
        << s.status;
}

// The text of roff as a reader sees it: no font changes, escapes as the characters they print.
std::string unroffed(std::string text) {
  for (const auto& [from, to] : {std::pair{"\\fB", ""},
                                 {"\\fI", ""},
                                 {"\\fR", ""},
                                 {"\\&", ""},
                                 {"\\-", "-"},
                                 {"\\e", "\\"}})
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, std::strlen(from), to), at += std::strlen(to);
  return text;
}

// benchreport's guide's table of exit statuses, and the order after it, say what the manual
// page's EXIT STATUS says, row by row.
TEST(ManPage, TheGuidesExitStatusesAreTheManualPages) {
  const std::string readme = read_file(KELVARY_SOURCE_DIR "/docs/benchreport.md");
  const std::size_t from = readme.find("\n### benchreport's exit status\n");
  ASSERT_NE(from, std::string::npos);
  const std::string statuses = readme.substr(from, readme.find("\n## ", from + 1) - from);
  std::vector<std::pair<std::string, std::string>> table;  // status, when
  std::size_t at = statuses.find("\n|---|---|\n");
  ASSERT_NE(at, std::string::npos);
  for (at += 11; statuses.compare(at, 2, "| ") == 0;) {
    const std::size_t bar = statuses.find(" | ", at), end = statuses.find(" |\n", at);
    table.emplace_back(statuses.substr(at + 2, bar - at - 2),
                       statuses.substr(bar + 3, end - bar - 3));
    at = end + 3;
  }
  std::vector<std::pair<std::string, std::string>> manual;
  const std::string exit_status = section(page_of("benchreport"), ".SH EXIT STATUS");
  for (std::size_t tp = exit_status.find(".TP\n"); tp != std::string::npos;
       tp = exit_status.find(".TP\n", tp + 1)) {
    const std::size_t status_end = exit_status.find('\n', tp + 4);
    const std::size_t when_end = exit_status.find('\n', status_end + 1);
    manual.emplace_back(unroffed(exit_status.substr(tp + 4, status_end - tp - 4)),
                        unroffed(exit_status.substr(status_end + 1, when_end - status_end - 1)));
  }
  EXPECT_EQ(table, manual);
  EXPECT_EQ(manual.size(), benchreport::exit_statuses().size());
  const std::size_t order = exit_status.find(".PP\n");
  ASSERT_NE(order, std::string::npos);
  const std::string sentence = unroffed(exit_status.substr(order + 4));
  EXPECT_NE(statuses.find("\n\n" + sentence), std::string::npos) << sentence;
}

TEST(ManPage, ProgramsHaveTheirOptionsAndWorkloads) {
  for (const report_texts::ProgramTexts* t :
       {&procbench_texts::program, &membench_texts::program}) {
    SCOPED_TRACE(t->name);
    const std::string page = page_of(t->name);
    const std::string options = section(page, ".SH OPTIONS");
    for (const std::string name : {"-h", "--help", "--version"})
      EXPECT_NE(options.find(in_bold(name)), std::string::npos) << name;
    for (const report_texts::WorkloadTexts* w : t->workloads)
      EXPECT_NE(section(page, ".SH DESCRIPTION").find(in_bold(w->title)), std::string::npos)
          << w->title;
    EXPECT_NE(section(page, ".SH FILES").find(t->file_name_prefix), std::string::npos);
  }
}

// What lintian checks of a page: man's warnings (manpage-has-errors-from-man) and lexgrog's whatis
// entry (bad-whatis-entry).
TEST(ManPage, ManAndLexgrogReadEveryPageCleanly) {
  if (!std::filesystem::exists("/usr/bin/man") || !std::filesystem::exists("/usr/bin/lexgrog"))
    GTEST_SKIP() << "no man or lexgrog";
  TempDir dir;
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    const std::string path = dir.path() + "/" + program + ".1";
    write(path, page_of(program));
    const JobResult man = run_job({"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path});
    EXPECT_EQ(man.exit_status, 0);
    EXPECT_EQ(man.err, "");
    const JobResult whatis = run_job({"lexgrog", path});
    EXPECT_EQ(whatis.exit_status, 0) << whatis.out << whatis.err;
    EXPECT_NE(whatis.out.find(std::string("\"") + program + " - "), std::string::npos)
        << whatis.out;
  }
}

}  // namespace
