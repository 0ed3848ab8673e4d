// Writes a program's manual page, made from the same source as its --help text, so the build
// never runs an MPI program to make it. Usage: man_page procbench|membench
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line.h"
#include "membench_texts.h"
#include "procbench_texts.h"

namespace {

// The text as roff shows it verbatim: backslashes escaped, no line read as a request.
std::string roff_verbatim(const std::string& text) {
  std::string out, line;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line = text.substr(start, end - start);
    std::string escaped;
    for (char c : line) escaped += c == '\\' ? std::string("\\e") : std::string(1, c);
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped = "\\&" + escaped;
    out += escaped + "\n";
    start = end + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const report_texts::ProgramTexts* texts = nullptr;
  if (std::strcmp(argv[1], procbench_texts::program.name) == 0) texts = &procbench_texts::program;
  if (std::strcmp(argv[1], membench_texts::program.name) == 0) texts = &membench_texts::program;
  if (!texts) return 2;
  const std::string name = texts->name;
  std::string page = ".TH " + name + " 1 \"\" \"" KELVARY_VERSION "\" \"Kelvary cluster benchmarks\"\n";
  page += ".SH NAME\n" + name + " \\- " + texts->measures + " of every rank of an MPI job\n";
  page += ".SH DESCRIPTION\n.nf\n" + roff_verbatim(frame::help_text(*texts)) + ".fi\n";
  page += ".SH SEE ALSO\n.BR mpirun (1),\n.BR srun (1),\n.BR benchreport (1)\n";
  std::fputs(page.c_str(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
