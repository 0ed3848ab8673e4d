// Writes a program's manual page, made from the same source as its --help text, so that the two
// cannot disagree and the build never runs an MPI program to make it.
// Usage: man_page procbench|membench|benchreport
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_table.h"
#include "membench_texts.h"
#include "procbench_texts.h"

namespace {

// Text as roff prints it: backslashes escaped, every '-' the ASCII minus that a shell takes, and
// no line read as a request.
std::string roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    line_start = c == '\n';
  }
  return out;
}

std::string bold(const std::string& text) { return "\\fB" + roff(text) + "\\fR"; }
std::string italic(const std::string& text) { return "\\fI" + roff(text) + "\\fR"; }

// A paragraph of prose, ending in a line break.
std::string paragraph(const std::string& text) {
  return ".PP\n" + roff(text) + (text.ends_with('\n') ? "" : "\n");
}

// Command lines, one per line, shown as they are typed.
std::string command_lines(const std::vector<std::string>& lines) {
  std::string out = ".PP\n.RS 4\n.nf\n";
  for (const std::string& line : lines) out += roff(line) + "\n";
  return out + ".fi\n.RE\n";
}

std::string heading(const std::string& name, const std::string& what) {
  return ".TH " + name + " 1 \"\" \"" KELVARY_VERSION "\" \"Kelvary cluster benchmarks\"\n" +
         ".SH NAME\n" + name + " \\- " + roff(what) + "\n";
}

// procbench's and membench's page, section by section from their --help text's.
std::string program_page(const report_texts::ProgramTexts& t) {
  const frame::HelpSections h = frame::help_sections(t);
  const std::string name = t.name;
  std::string page = heading(name, std::string(t.measures) + " of every rank of an MPI job");
  page += ".SH SYNOPSIS\n.nf\n";
  for (const std::string& line : h.usage) page += roff(line) + "\n";
  page += ".fi\n.SH DESCRIPTION\n" + paragraph(h.description);
  for (std::size_t i = 0; i < h.workload_titles.size(); ++i)
    page += ".TP\n" + bold(h.workload_titles[i]) + "\n" + roff(h.workload_whats[i]) + "\n";
  page += paragraph(h.run_time) + paragraph(h.progress);
  page += ".SH OPTIONS\nEverything else on the command line belongs to the MPI launcher.\n";
  for (const frame::OptionText& o : frame::program_options) {
    std::string names = o.names, shown;
    for (std::size_t at = 0, end; at < names.size(); at = end + 2) {
      end = std::min(names.find(", ", at), names.size());
      shown += (shown.empty() ? "" : ", ") + bold(names.substr(at, end - at));
    }
    page += ".TP\n" + shown + "\n" + roff(o.what) + "\n";
  }
  const std::string status = h.exit_status.substr(h.exit_status.find(": ") + 2);
  page += ".SH EXIT STATUS\n" + roff(status);
  page += ".SH FILES\n" + roff(h.result_file) + ".PP\n.RS 4\n.nf\n" + roff(h.result_file_name) +
          ".fi\n.RE\n" + paragraph(h.result_file_notes) +
          paragraph("Beside it, rank 0 writes the run record, of the same name with .json for " +
                    std::string(report_texts::file_name_extension) +
                    ": what ran the job and every figure at full precision, for benchreport.");
  page += ".SH EXAMPLES\n" + command_lines(h.examples);
  const std::string other = name == procbench_texts::program.name ? membench_texts::program.name
                                                                  : procbench_texts::program.name;
  page += ".SH SEE ALSO\n" + bold(frame::own_launcher()) + "(1), " + bold("srun") + "(1), " +
          bold(other) + "(1), " + bold("benchreport") + "(1)\n";
  return page;
}

// An option's names and value as the list shows them, "-o, --output OUTPUT", or as the synopsis
// does, by its first name alone: "-o OUTPUT".
std::string option_usage(const CLI::Option& o, bool all_names = true) {
  if (o.get_positional())
    return italic(o.get_name()) + (o.get_items_expected_max() > 1 ? " ..." : "");
  std::vector<std::string> names;
  for (const std::string& s : o.get_snames()) names.push_back("-" + s);
  for (const std::string& l : o.get_lnames()) names.push_back("--" + l);
  std::string shown;
  for (const std::string& n : names) {
    shown += (shown.empty() ? "" : ", ") + bold(n);
    if (!all_names) break;
  }
  if (o.get_items_expected_max() == 0) return shown;
  std::string value = o.get_lnames().empty() ? "VALUE" : o.get_lnames().front();
  for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return shown + " " + italic(value);
}

// A description of CLI11's, as a sentence.
std::string sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return roff(text.ends_with('.') ? text : text + ".") + "\n";
}

bool is_help(const CLI::Option* o) { return o->get_name() == "--help" || o->get_name() == "-h"; }

// One subcommand's synopsis line: its options, then its operands.
std::string synopsis(const benchreport::DefinedCommand& defined) {
  const CLI::App& command = *defined.app;
  std::string line = bold("benchreport " + command.get_name()), operands;
  for (const CLI::Option* o : command.get_options()) {
    if (is_help(o)) continue;
    std::string usage = option_usage(*o, false);
    if (o->get_positional())
      operands += " " + usage;
    else
      line += " " + (o->get_required() ? usage : "[" + usage + "]");
  }
  // A second group that a command needs follows "--", which benchreport takes off before CLI11
  // reads the rest.
  if (defined.entry->others.missing) operands += " " + bold("--") + " " + italic("B") + " ...";
  return line + operands + "\n.br\n";
}

// The examples of benchreport's page; each must parse as a command line (up to compare's "--").
struct Example {
  std::vector<const char*> args;
  const char* what;
};
const Example examples[] = {
    {{"summary", "results_processors_lite_*"},
     "Repeated runs of procbench in the working directory: minimum, median and maximum per "
     "workload, and the ranks that lag."},
    {{"compare", "before/*.txt", "--", "after/*.txt"},
     "Whether the runs in after differ from those in before, per workload."},
    {{"hosts", "--json", "results_memory_lite_*"},
     "The hosts whose ranks lag their runs' median worker, as JSON; exit status 3 when one "
     "does."},
    {{"csv", "results_memory_lite_*"}, "Every figure as a table for a spreadsheet."},
    {{"chart", "run.txt", "-o", "run.svg"}, "A chart of one run."},
    {{"record", "results_memory_lite_*"},
     "Keeps the runs in the history; those kept already are named and left as they are."},
    {{"history", "--program", "membench", "--fail-on-change"},
     "membench's runs over time and where a figure changed; exit status 4 when its latest level is "
     "a loss."},
};

bool parses(const Example& e) {
  CLI::App app;
  const auto commands = benchreport::define_commands(app, "");
  std::vector<const char*> args{"benchreport"};
  for (const char* a : e.args) {
    if (std::strcmp(a, "--") == 0) break;
    args.push_back(a);
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError&) {
    return false;
  }
  return true;
}

std::string report_synopsis_and_description(
    const CLI::App& app, const std::vector<benchreport::DefinedCommand>& commands) {
  std::string page = ".SH SYNOPSIS\n";
  for (const benchreport::DefinedCommand& command : commands) page += synopsis(command);
  page += bold("benchreport") + " " + bold("--help") + " | " + bold("--version") + "\n";
  page += ".SH DESCRIPTION\n" +
          paragraph(
              "benchreport reads the result files that procbench and membench write, "
              "exactly as they write them, and never changes them. A file that is not such "
              "a result file is refused with its name and line number. Every rate is in "
              "operations per second, every MB/sec value in MiB per second. The commands:");
  for (const CLI::App* command : app.get_subcommands({}))
    page += ".TP\n" + bold(command->get_name()) + "\n" + sentence(command->get_description());
  return page;
}

std::string report_options(const CLI::App& app) {
  std::string page = ".SH OPTIONS\n";
  for (const CLI::Option* o : app.get_options())
    page += ".TP\n" + option_usage(*o) + "\n" + sentence(o->get_description());
  for (const CLI::App* command : app.get_subcommands({})) {
    page += ".SS " + command->get_name() + "\n";
    for (const CLI::Option* o : command->get_options())
      if (!is_help(o)) page += ".TP\n" + option_usage(*o) + "\n" + sentence(o->get_description());
  }
  return page;
}

// benchreport's page, from the command line that --help shows.
std::string report_page() {
  CLI::App app;
  const auto commands = benchreport::define_commands(app, "");
  std::string what = app.get_description();
  what = what.substr(what.find(": ") + 2);
  std::string page = heading("benchreport", what) + report_synopsis_and_description(app, commands);
  page += report_options(app) + ".SH EXIT STATUS\n";
  for (const benchreport::ExitStatus& s : benchreport::exit_statuses())
    page += ".TP\n" + bold(std::to_string(s.status)) + "\n" + sentence(s.when);
  page += ".PP\n" + sentence(benchreport::exit_status_order);
  page += ".SH FILES\n" +
          paragraph(
              "Beside a result file X.txt, its run record X.json, when there is one: read "
              "with the file, its figures at full precision take the place of the printed "
              "ones, and a record that does not match the file is refused. "
              "The history that record and history keep: an SQLite database, "
              "$BENCHREPORT_DB, else $XDG_DATA_HOME/kelvary/history.sqlite, else "
              "~/.local/share/kelvary/history.sqlite, unless --db names another.");
  page += ".SH EXAMPLES\n";
  for (const Example& e : examples) {
    std::string line = "benchreport";
    for (const char* a : e.args) line += std::string(" ") + a;
    page += command_lines({line}) + roff(e.what) + "\n";
  }
  page += ".SH SEE ALSO\n" + bold("procbench") + "(1), " + bold("membench") + "(1)\n";
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string page;
  if (std::strcmp(argv[1], procbench_texts::program.name) == 0)
    page = program_page(procbench_texts::program);
  if (std::strcmp(argv[1], membench_texts::program.name) == 0)
    page = program_page(membench_texts::program);
  if (std::strcmp(argv[1], "benchreport") == 0) {
    for (const Example& e : examples)
      if (!parses(e)) {
        std::fprintf(stderr, "man_page: an example is no longer a command line: %s\n", e.args[0]);
        return 1;
      }
    page = report_page();
  }
  if (page.empty()) return 2;
  std::fputs(page.c_str(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
