// Reads a result file against the exact layout its program writes for its number of ranks: every
// line, blank ones included, is known in advance from the program's table of texts, so anything
// else is an error at that line.
#include "result_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "membench_texts.h"
#include "number_text.h"
#include "procbench_texts.h"

namespace benchreport {

namespace {

using namespace report_texts;

const ProgramTexts* const known_programs[] = {&procbench_texts::program, &membench_texts::program};

// Where a capture goes in the file being read. Resolved when the capture is stored, so the
// layout never holds a reference into a container that may still grow.
using FigureSlot = std::function<Figure&(ResultFile&)>;
using HostSlot = std::function<std::string&(ResultFile&)>;

// One piece of an expected line: literal text, or a number or host name to capture.
struct Piece {
  enum Kind { literal, number, host } kind;
  std::string text;  // the literal, or the placeholder shown in messages
  int exponent = 0;  // a number's printed value times 10^exponent
  FigureSlot figure;
  HostSlot host_name;
  bool first_host = false;  // a worker's first line names its host, the second repeats it
};

using LineTemplate = std::vector<Piece>;

Piece lit(std::string text) { return {Piece::literal, std::move(text), 0, nullptr, nullptr}; }

[[noreturn]] void fail(const std::string& path, int line, const std::string& what) {
  throw ParseError(shown_path(path) + ":" + std::to_string(line) + ": " + what);
}

std::string in_quotes(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// Text from a file as a message shows it: quoted, at most about 80 characters, control
// characters escaped, so that a bad line can neither flood nor steer the terminal.
std::string excerpt(std::string_view text) {
  constexpr std::size_t most = 80;
  std::string shown;
  std::size_t i = 0;
  for (; i < text.size() && shown.size() < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  if (i < text.size()) shown += "...";
  return in_quotes(shown);
}

std::string shown(const LineTemplate& expected) {
  std::string s;
  for (const Piece& p : expected) s += p.kind == Piece::literal ? p.text : "<" + p.text + ">";
  return s;
}

// The printed text as a double, in exactly the forms the streams print: digits without a
// leading zero, an optional fraction, an optional exponent e+NN or e-NNN; inf, nan, with a sign.
std::optional<double> to_double(const std::string& text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::string_view rest = std::string_view(text).substr(i);
  if (rest == "inf" || rest == "nan") return std::strtod(text.c_str(), nullptr);
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - start;
  };
  const std::size_t integer_at = i;
  const std::size_t integer_digits = digits();
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_at] == '0')) return {};
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return {};
  }
  if (i < text.size() && text[i] == 'e') {
    ++i;
    if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return {};
    ++i;
    const std::size_t exponent_digits = digits();
    if (exponent_digits < 2 || exponent_digits > 3) return {};
  }
  if (i != text.size()) return {};
  return std::strtod(text.c_str(), nullptr);
}

// Scales by a power of ten in decimal, so that "2354.7" Millions becomes exactly 2354700000.
double scaled(const std::string& text, double value, int exponent) {
  if (exponent == 0 || !std::isfinite(value)) return value;
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  // At most three exponent digits (to_double checked), so this cannot overflow.
  const int power = (e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1)) + exponent;
  return std::strtod((mantissa + "e" + std::to_string(power)).c_str(), nullptr);
}

void match_line(ResultFile& file, int number, const std::string& line,
                const LineTemplate& expected) {
  const std::string& path = file.path;
  auto mismatch = [&] {
    fail(path, number, "expected " + in_quotes(shown(expected)) + ", found " + excerpt(line));
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Piece& p = expected[i];
    if (p.kind == Piece::literal) {
      if (line.compare(at, p.text.size(), p.text) != 0) mismatch();
      at += p.text.size();
      continue;
    }
    // A capture runs to the literal after it: the last occurrence for a host name (which may
    // hold anything), the first for a number, the end of the line when nothing follows.
    std::size_t end = line.size();
    if (i + 1 < expected.size()) {
      const std::string& next = expected[i + 1].text;
      const bool last_piece = i + 2 == expected.size();
      if (last_piece) {
        if (line.size() < at + next.size() ||
            line.compare(line.size() - next.size(), next.size(), next) != 0)
          mismatch();
        end = line.size() - next.size();
      } else {
        end = p.kind == Piece::host ? line.rfind(next) : line.find(next, at);
        if (end == std::string::npos || end < at) mismatch();
      }
    }
    const std::string text = line.substr(at, end - at);
    if (p.kind == Piece::host) {
      std::string& host = p.host_name(file);
      if (p.first_host)
        host = text;
      else if (text != host)
        fail(path, number,
             "host " + excerpt(text) + " differs from " + excerpt(host) + " on the line before");
    } else {
      const auto value = to_double(text);
      if (!value)
        fail(path, number,
             excerpt(text) + " is not a number (" + p.text + " in " + excerpt(line) + ")");
      p.figure(file) = {scaled(text, *value, p.exponent), text, number};
    }
    at = end;
  }
  if (at != line.size()) mismatch();
}

// The power of ten of a printing scale: 1000000.0 is 6.
int decimal_exponent(double scale) { return static_cast<int>(std::lround(std::log10(scale))); }

// "executions/s" for " Millions Executions/sec.": the unit's last word, per second.
std::string unit_name(std::string_view printed) {
  std::string word(printed.substr(printed.rfind(' ') + 1));
  word = word.substr(0, word.find('/'));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word + "/s";
}

// The expected lines of one file, each capture bound to the field it fills.
class Layout {
 public:
  Layout(ResultFile& file, const ProgramTexts& program) : file_(file), program_(program) {}

  std::vector<LineTemplate> lines;

  void blank(int n = 1) {
    for (int i = 0; i < n; ++i) lines.push_back({lit("")});
  }
  void literal(const std::string& text) { lines.push_back({lit(text)}); }

  // The banner, then the program's report in its order.
  void whole_file() {
    literal(program_.title[file]);
    blank();
    // Before the number of ranks is known, the banner alone.
    literal(threads_label + (file_.ranks ? std::to_string(file_.ranks) : std::string("<ranks>")));
    blank();
    if (file_.ranks == 0) return;
    if (program_.report_order == ReportOrder::workload_by_workload)
      workload_by_workload();
    else
      single_phases_first();
    blank();
  }

 private:
  void workload_by_workload() {
    for (std::size_t i = 0; i < program_.workloads.size(); ++i) {
      const WorkloadTexts& t = *program_.workloads[i];
      if (!t.single_phase) {
        if (file_.ranks == 1) continue;
        literal(t.title);
        multi_phase(add_workload(t), t);
        blank(t.empty_lines_after_summary);
        continue;
      }
      blank(t.empty_lines_before);
      const std::size_t w = add_workload(t);
      literal(t.title);
      literal(single_phase_heading);
      single_phase(w, t);
      if (file_.ranks == 1) continue;
      blank();
      literal(multi_phase_heading);
      multi_phase(w, t);
      blank(t.empty_lines_after_summary);
    }
  }

  // The multi-phase sections name their workloads again; the figures go to the same workloads.
  void single_phases_first() {
    literal(single_phase_heading);
    blank();
    for (const WorkloadTexts* t : program_.workloads) {
      literal(t->title);
      single_phase(add_workload(*t), *t);
    }
    blank();
    if (file_.ranks == 1) return;
    for (std::size_t w = 0; w < program_.workloads.size(); ++w) {
      const WorkloadTexts& t = *program_.workloads[w];
      literal(multi_phase_heading);
      blank();
      literal(t.title);
      multi_phase(w, t);
      blank(t.empty_lines_after_summary);
    }
  }

  std::size_t add_workload(const WorkloadTexts& t) {
    WorkloadFigures& w = file_.workloads.emplace_back();
    w.title = t.title;
    w.unit = unit_name(t.unit[file]);
    w.printed_unit = std::string(t.unit[file]).substr(1);
    w.printed_scale = rate_scale * t.summary_step;
    return file_.workloads.size() - 1;
  }

  void number(const std::string& prefix, FigureSlot into, const std::string& what, int exponent,
              const std::string& suffix) {
    lines.push_back({lit(prefix), number_piece(std::move(into), what, exponent), lit(suffix)});
  }

  void single_phase(std::size_t w, const WorkloadTexts& t) {
    const auto phase = [w](ResultFile& f) -> PhaseFigures& { return *f.workloads[w].single_phase; };
    file_.workloads[w].single_phase.emplace();
    number(
        elapsed_label, [phase](ResultFile& f) -> Figure& { return phase(f).seconds; }, "seconds", 0,
        seconds_unit);
    number(
        rate_label, [phase](ResultFile& f) -> Figure& { return phase(f).rate; }, "rate",
        decimal_exponent(rate_scale), t.unit[file]);
    if (t.mb_factor != 0.0)
      number(
          mb_label, [phase](ResultFile& f) -> Figure& { return *phase(f).mib_per_second; },
          "MB/sec", 0, mb_unit);
    if (t.mb_factor != 0.0) file_.workloads[w].single_phase->mib_per_second.emplace();
    blank();
  }

  void multi_phase(std::size_t w, const WorkloadTexts& t) {
    WorkloadFigures& figures = file_.workloads[w];
    const bool mb = t.mb_factor != 0.0;
    const int worker_exponent = decimal_exponent(rate_scale);
    const int summary_exponent = decimal_exponent(rate_scale * t.summary_step);
    if (t.per_worker_lines) {
      figures.workers.resize(static_cast<std::size_t>(file_.ranks - 1));
      for (int rank = 1; rank < file_.ranks; ++rank) {
        const std::size_t k = static_cast<std::size_t>(rank - 1);
        WorkerFigures& worker = figures.workers[k];
        worker.rank = rank;
        if (mb) worker.figures.mib_per_second.emplace();
        const auto of = [w, k](ResultFile& f) -> WorkerFigures& {
          return f.workloads[w].workers[k];
        };
        const HostSlot host = [of](ResultFile& f) -> std::string& { return of(f).host; };
        const std::string prefix = worker_label + std::to_string(rank) + " " + worker_host_mark;
        lines.push_back(
            {lit(prefix), host_piece(host, true),
             lit(std::string(" ") + t.worker_elapsed_label[file]),
             number_piece([of](ResultFile& f) -> Figure& { return of(f).figures.seconds; },
                          "seconds", 0),
             lit(seconds_unit)});
        lines.push_back({lit(prefix), host_piece(host, false), lit(std::string(" ") + rate_label),
                         number_piece([of](ResultFile& f) -> Figure& { return of(f).figures.rate; },
                                      "rate", worker_exponent),
                         lit(t.unit[file])});
        if (mb)
          number(
              mb_label, [of](ResultFile& f) -> Figure& { return *of(f).figures.mib_per_second; },
              "MB/sec", 0, mb_unit);
      }
    }
    const auto optional_slot = [w](std::optional<Figure> WorkloadFigures::*member) {
      return [w, member](ResultFile& f) -> Figure& { return *(f.workloads[w].*member); };
    };
    figures.overall.emplace();
    figures.mean.emplace();
    if (mb) {
      figures.overall_mib_per_second.emplace();
      figures.mean_mib_per_second.emplace();
    }
    if (t.single_phase) figures.improvement.emplace();

    blank();
    number(t.overall_label[file], optional_slot(&WorkloadFigures::overall), "rate",
           summary_exponent, t.unit[file]);
    if (mb) {
      number(mb_label, optional_slot(&WorkloadFigures::overall_mib_per_second), "MB/sec", 0,
             mb_unit);
      blank();
    }
    if (t.single_phase)
      number(improvement_label, optional_slot(&WorkloadFigures::improvement), "times", 0,
             improvement_unit);
    blank();
    number(average_label[file], optional_slot(&WorkloadFigures::mean), "rate", summary_exponent,
           t.average_unit[file]);
    if (mb)
      number(mb_label, optional_slot(&WorkloadFigures::mean_mib_per_second), "MB/sec", 0, mb_unit);
  }

  static Piece number_piece(FigureSlot into, const std::string& what, int exponent) {
    return {Piece::number, what, exponent, std::move(into), nullptr};
  }
  static Piece host_piece(HostSlot into, bool first) {
    return {Piece::host, "host", 0, nullptr, std::move(into), first};
  }

  ResultFile& file_;
  const ProgramTexts& program_;
};

// The figures' own arithmetic. Each printed number carries the rounding of six significant
// digits (a relative error of at most 5e-6); a relation between figures holds within the
// rounding of the figures it ties together.
class ArithmeticCheck {
 public:
  ArithmeticCheck(const ResultFile& file, const ProgramTexts& program)
      : file_(file), program_(program) {}

  void whole_file() {
    for (const WorkloadFigures& w : file_.workloads) {
      const WorkloadTexts& t = texts_of(w);
      if (w.single_phase)
        phase(w.single_phase->seconds, w.single_phase->rate, t, w.single_phase->mib_per_second);
      for (const WorkerFigures& worker : w.workers)
        phase(worker.figures.seconds, worker.figures.rate, t, worker.figures.mib_per_second);
      if (!w.overall) continue;
      if (!w.workers.empty()) {
        double sum = 0;
        for (const WorkerFigures& worker : w.workers) sum += worker.figures.rate.value;
        expect(*w.overall, sum, 2, "the overall rate is the sum of the workers' rates",
               w.workers.front().figures.rate.line);
      }
      if (w.overall_mib_per_second) mb(*w.overall_mib_per_second, *w.overall, t);
      if (w.improvement && w.single_phase)
        expect(*w.improvement, w.overall->value / w.single_phase->rate.value, 3,
               "the improvement is the overall rate over the single phase's",
               w.single_phase->rate.line);
      expect(
          *w.mean, w.overall->value / (file_.ranks - 1), 2,
          "the mean is the overall rate over the " + std::to_string(file_.ranks - 1) + " workers",
          w.overall->line);
      if (w.mean_mib_per_second) mb(*w.mean_mib_per_second, *w.mean, t);
    }
  }

 private:
  const WorkloadTexts& texts_of(const WorkloadFigures& w) const {
    for (const WorkloadTexts* t : program_.workloads)
      if (w.title == t->title) return *t;
    throw std::logic_error("a workload the program does not have");
  }

  void phase(const Figure& seconds, const Figure& rate, const WorkloadTexts& t,
             const std::optional<Figure>& mib) {
    expect(rate, program_.rate_numerator / seconds.value, 2,
           "the rate is " + six_digits(program_.rate_numerator) + " over the seconds",
           seconds.line);
    if (mib) mb(*mib, rate, t);
  }

  void mb(const Figure& mib, const Figure& rate, const WorkloadTexts& t) {
    expect(mib, rate.value * t.mb_factor / bytes_per_mb, 2,
           "MB/sec is the rate times " + six_digits(t.mb_factor) + " bytes over 1048576",
           rate.line);
  }

  // printed against what the other figures give, within `roundings` roundings.
  void expect(const Figure& printed, double from_others, int roundings, const std::string& relation,
              int other_line) {
    const double p = printed.value;
    bool holds;
    if (!std::isfinite(p) || !std::isfinite(from_others))
      holds = std::isnan(p) == std::isnan(from_others) &&
              (std::isnan(p) || (std::isinf(p) && std::isinf(from_others) &&
                                 std::signbit(p) == std::signbit(from_others)));
    else
      holds = std::abs(p - from_others) <=
              roundings * 5.000001e-6 * std::max(std::abs(p), std::abs(from_others)) + 1e-300;
    if (holds) return;
    fail(file_.path, printed.line,
         "the figures contradict each other: " + relation + " (line " + std::to_string(other_line) +
             "), which gives " + six_digits(from_others) + ", but the file says " + six_digits(p));
  }

  const ResultFile& file_;
  const ProgramTexts& program_;
};

// The most characters a printed number or a processor name can take: "-1.79769e+308", and the
// 255 characters MPI allows.
constexpr std::size_t longest_number = 13;
constexpr std::size_t longest_host = 255;

std::size_t longest(const LineTemplate& line) {
  std::size_t n = 0;
  for (const Piece& p : line)
    n += p.kind == Piece::literal ? p.text.size()
                                  : (p.kind == Piece::number ? longest_number : longest_host);
  return n;
}

ResultFileLimits work_out_limits() {
  ResultFileLimits limits{};
  for (const ProgramTexts* program : known_programs) {
    ResultFile file;
    file.ranks = max_ranks;
    Layout layout(file, *program);
    layout.whole_file();
    std::size_t size = 0;
    for (const LineTemplate& line : layout.lines) {
      limits.longest_line = std::max(limits.longest_line, longest(line));
      size += longest(line) + 1;
    }
    limits.largest_file = std::max(limits.largest_file, size);
  }
  return limits;
}

std::vector<std::string> split_lines(const std::string& path, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size())
    fail(path, static_cast<int>(lines.size()) + 1,
         "the last line has no end: the file is cut short");
  return lines;
}

int parse_ranks(const std::string& path, const std::string& line) {
  const std::string prefix = threads_label;
  const std::string digits =
      line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : "";
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0' ||
      std::stoi(digits) > max_ranks)
    fail(path, 3,
         "expected " + in_quotes(prefix + "<ranks>") + " with 1 to " + std::to_string(max_ranks) +
             " ranks, found " + excerpt(line));
  return std::stoi(digits);
}

// A run that found its name taken added " (N)", N >= 2, before the extension; takes it off.
void strip_run_number(std::string& name) {
  const std::string extension = file_name_extension;
  if (!name.ends_with(")" + extension)) return;
  const std::size_t open = name.rfind(" (");
  if (open == std::string::npos) return;
  const std::size_t digits_at = open + 2, digits_end = name.size() - extension.size() - 1;
  const std::string digits = name.substr(digits_at, digits_end - digits_at);
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits == "1")
    return;
  name.erase(open, digits_end + 1 - open);
}

// "<prefix><zone> time <asctime text>\n @ <host>.txt", the name the programs give their files.
void read_file_name(ResultFile& file, const ProgramTexts& program) {
  std::string name = std::filesystem::path(file.path).filename().string();
  strip_run_number(name);
  const std::string prefix = program.file_name_prefix, time_mark = file_name_time_mark,
                    host_mark = std::string("\n") + file_name_host_mark,
                    extension = file_name_extension;
  if (!name.starts_with(prefix) || !name.ends_with(extension)) return;
  const std::size_t time = name.find(time_mark, prefix.size());
  const std::size_t host = name.find(host_mark, time);
  if (time == std::string::npos || host == std::string::npos ||
      name.size() <= host + host_mark.size() + extension.size())
    return;
  std::tm start{};
  const std::size_t date_at = time + time_mark.size();
  const std::string asctime_text = name.substr(date_at, host - date_at);
  const char* end = strptime(asctime_text.c_str(), "%a %b %d %H:%M:%S %Y", &start);
  if (!end || *end) return;
  char iso[32];
  std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &start);
  file.zone = name.substr(prefix.size(), time - prefix.size());
  file.start_time = iso;
  const std::size_t host_at = host + host_mark.size();
  file.host = name.substr(host_at, name.size() - extension.size() - host_at);
}

}  // namespace

std::string shown_path(const std::string& path) {
  std::string s;
  for (char c : path) {
    if (c == '\n')
      s.append("\\n");
    else
      s.push_back(c);
  }
  return s;
}

ResultFile parse_result_file(const std::string& path, const std::string& text) {
  const std::vector<std::string> lines = split_lines(path, text);
  if (lines.empty()) fail(path, 1, "the file is empty");
  ResultFile file;
  file.path = path;
  const ProgramTexts* program = nullptr;
  for (const ProgramTexts* p : known_programs)
    if (lines[0] == p->title[report_texts::file]) program = p;
  if (!program)
    fail(path, 1,
         std::string("not a result file of ") + known_programs[0]->name + " or " +
             known_programs[1]->name + ": unknown title " + excerpt(lines[0]));
  file.program = program->name;

  // The number of ranks decides the layout of the rest.
  if (lines.size() >= 3) file.ranks = parse_ranks(path, lines[2]);
  Layout layout(file, *program);
  layout.whole_file();

  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (i >= lines.size())
      fail(path, number,
           "the file ends here, but " + in_quotes(shown(layout.lines[i])) + " should follow");
    match_line(file, number, lines[i], layout.lines[i]);
  }
  if (lines.size() > layout.lines.size())
    fail(path, static_cast<int>(layout.lines.size()) + 1,
         "a line after the end of the report: " + excerpt(lines[layout.lines.size()]));
  ArithmeticCheck(file, *program).whole_file();
  read_file_name(file, *program);
  return file;
}

const ResultFileLimits& result_file_limits() {
  static const ResultFileLimits limits = work_out_limits();
  return limits;
}

ResultFile read_result_file(const std::string& path) {
  struct stat about {};
  if (::stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode))
    throw ParseError(shown_path(path) + ": is a directory");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ParseError(shown_path(path) + ": cannot be read: " + std::strerror(errno));
  // Read in pieces, and no further than a result file can go: a line or a file longer than
  // either program can write at the largest job is refused at once, without reading it whole.
  const ResultFileLimits& limits = result_file_limits();
  std::string text;
  std::size_t line_start = 0;
  int line = 1;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw ParseError(shown_path(path) + ": reading it failed: " + std::strerror(error));
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      text.push_back(buffer[i]);
      if (buffer[i] == '\n') {
        ++line;
        line_start = text.size();
      } else if (text.size() - line_start > limits.longest_line) {
        ::close(fd);
        fail(path, line,
             "longer than any line of a result file (" + std::to_string(limits.longest_line) +
                 " characters at most): " + excerpt(std::string_view(text).substr(line_start)));
      }
    }
    if (text.size() > limits.largest_file) {
      ::close(fd);
      throw ParseError(shown_path(path) + ": larger than any result file (" +
                       std::to_string(limits.largest_file) + " bytes at most)");
    }
  }
  ::close(fd);
  return parse_result_file(path, text);
}

}  // namespace benchreport
