/*
 * Turns a program's table of texts into the list of lines a result file must hold, and checks
 * lines against it. The caller first gets the version from the title and the number of ranks from
 * the banner, since expected_lines takes both from the file. Layout then writes the templates and,
 * in step with them, makes room in the file's workloads, so that a capture's place exists before
 * match_line fills it. Captures name their place by index, which store resolves through phase_at
 * and figure_at. A line that does not fit ends in fail, which throws.
 */
#include "result_layout.h"

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "errors.h"
#include "printed_numbers.h"
#include "report_texts.h"

namespace benchreport {

namespace {

using namespace report_texts;

// The most characters a printed number or a processor name can take: "-1.79769e+308", and the
// 255 characters MPI allows.
constexpr std::size_t longest_number = 13;
constexpr std::size_t longest_host = 255;

Piece lit(std::string text) { return {.kind = Piece::Kind::literal, .text = std::move(text)}; }

Piece number_piece(const CaptureTarget& into, std::string what, int exponent) {
  return {
      .kind = Piece::Kind::number, .text = std::move(what), .exponent = exponent, .target = into};
}

Piece host_piece(const CaptureTarget& into, bool first) {
  return {.kind = Piece::Kind::host, .text = "host", .target = into, .first_host = first};
}

// The power of ten of a printing scale: 1000000.0 is 6.
int decimal_exponent(double scale) { return static_cast<int>(std::lround(std::log10(scale))); }

// "executions/s" for " Millions Executions/sec.": the unit's last word, per second.
std::string unit_name(std::string_view printed) {
  // Without a space rfind gives npos, and npos + 1 wraps to 0, so the whole text counts as the
  // last word. The example goes "Executions/sec.", "Executions", "executions", then
  // "executions/s".
  std::string word(printed.substr(printed.rfind(' ') + 1));
  word = word.substr(0, word.find('/'));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word + "/s";
}

// The title around its version: "Quorvane :: ... system " and ".".
std::pair<std::string_view, std::string_view> title_around_version(const ProgramTexts& program,
                                                                   Stream stream) {
  // Cutting this build's version and the full stop off the title leaves the part that holds for
  // any version. A title without them is a mistake in the table, not in the input, hence
  // logic_error rather than ParseError.
  const std::string_view title = program.title[stream], own = KELVARY_VERSION ".";
  if (!title.ends_with(own)) throw std::logic_error("a title that does not end in its version");
  return {title.substr(0, title.size() - own.size()), "."};
}

std::string title_text(const ProgramTexts& program, Stream stream, const std::string& version) {
  const auto [before, after] = title_around_version(program, stream);
  return std::string(before) + version + std::string(after);
}

// The expected lines of one file, each capture aimed at the field it fills.
class Layout {
 public:
  Layout(ResultFile& file, const ProgramTexts& program)
      : file_(file),
        program_(program),
        stream_(file.copy == Copy::console ? report_texts::console : report_texts::file) {}

  std::vector<LineTemplate> lines;

  // The banner, then the program's report in its order.
  void whole_file() {
    if (file_.copy == Copy::console) {
      blank();
      literal(title_text(program_, stream_, file_.version));
      literal(copyright_line);
      literal(support_line);
      blank(program_.banner_empty_lines);
    } else {
      literal(title_text(program_, stream_, file_.version));
      blank();
    }
    // Before the number of ranks is known, the banner alone.
    literal(threads_label + (file_.ranks ? std::to_string(file_.ranks) : std::string("<ranks>")));
    blank();
    if (file_.ranks == 0) return;
    if (program_.report_order == ReportOrder::workload_by_workload)
      workload_by_workload();
    else
      single_phases_first();
    blank();
    if (file_.copy == Copy::console && program_.empty_line_before_path) blank();
  }

 private:
  void blank(int n = 1) {
    // An empty line is a template of one empty literal; match_line accepts it only for a line of
    // length 0.
    for (int i = 0; i < n; ++i) lines.push_back({lit("")});
  }
  void literal(const std::string& text) { lines.push_back({lit(text)}); }

  void number(const std::string& prefix, CaptureTarget into, const std::string& what, int exponent,
              const std::string& suffix) {
    lines.push_back({lit(prefix), number_piece(into, what, exponent), lit(suffix)});
  }

  // ReportOrder's order, which processors-mpi/main.cc writes step by step; goldens hold the three.
  void workload_by_workload() {
    for (std::size_t i = 0; i < program_.workloads.size(); ++i) {
      const WorkloadTexts& t = *program_.workloads[i];
      if (!t.single_phase) {
        // With one rank, a workload without a single phase prints nothing, not even its title. It
        // then gets no entry in file_.workloads, so later workloads stand at a lower index there
        // than i; hence the index comes from add_workload.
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

  // ReportOrder's order, which memory-mpi/main.cc writes step by step; goldens hold the three.
  // The multi-phase sections name their workloads again; the figures go to the same workloads.
  void single_phases_first() {
    literal(single_phase_heading);
    blank();
    // Adds the workloads in table order, so that w in the loop below is the index of the same
    // workload in file_.workloads. That holds as long as the list was empty at the start.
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
    // This reference must not be used after another emplace_back, which may move the entries;
    // callers get the index instead.
    WorkloadFigures& w = file_.workloads.emplace_back();
    w.title = t.title;
    // The result file's names, so that both copies of a run read the same.
    w.unit = unit_name(t.unit[report_texts::file]);
    w.printed_unit = std::string(t.unit[report_texts::file]).substr(1);
    w.printed_scale = rate_scale * t.summary_step;
    return file_.workloads.size() - 1;
  }

  // Rank 0's own run of workload w.
  void single_phase(std::size_t w, const WorkloadTexts& t) {
    const auto at = [w](Field field) { return CaptureTarget{w, std::nullopt, field}; };
    // phase_at takes value() of this optional, so it must be filled before a capture of the phase
    // is stored. The same goes for mib_per_second, which is made only for a workload with an
    // MB/sec line.
    file_.workloads[w].single_phase.emplace();
    number(elapsed_label, at(Field::seconds), "seconds", 0, seconds_unit);
    number(rate_label, at(Field::rate), "rate", decimal_exponent(rate_scale), t.unit[stream_]);
    if (t.mb_factor != 0.0) {
      number(mb_label, at(Field::mib_per_second), "MB/sec", 0, mb_unit);
      file_.workloads[w].single_phase->mib_per_second.emplace();
    }
    blank();
  }

  void multi_phase(std::size_t w, const WorkloadTexts& t) {
    if (t.per_worker_lines) worker_lines(w, t);
    summary_lines(w, t);
  }

  // Each worker's lines: its rank and host on the first two, the host the same on both.
  void worker_lines(std::size_t w, const WorkloadTexts& t) {
    const bool mb = t.mb_factor != 0.0;
    const int exponent = decimal_exponent(rate_scale);
    std::vector<WorkerFigures>& workers = file_.workloads[w].workers;
    // Needs 2 ranks or more, and both report orders leave out the multi-phase part at 1. Rank 0
    // has no entry: with 4 ranks there are 3 workers, and rank 3 is at index 2.
    workers.resize(static_cast<std::size_t>(file_.ranks - 1));
    for (int rank = 1; rank < file_.ranks; ++rank) {
      const std::size_t k = static_cast<std::size_t>(rank - 1);
      workers[k].rank = rank;
      if (mb) workers[k].figures.mib_per_second.emplace();
      const auto at = [w, k](Field field) { return CaptureTarget{w, k, field}; };
      const std::string prefix = worker_label + std::to_string(rank) + " " + worker_host_mark;
      lines.push_back({lit(prefix), host_piece(at(Field::host), true),
                       lit(std::string(" ") + t.worker_elapsed_label[stream_]),
                       number_piece(at(Field::seconds), "seconds", 0), lit(seconds_unit)});
      lines.push_back({lit(prefix), host_piece(at(Field::host), false),
                       lit(std::string(" ") + rate_label),
                       number_piece(at(Field::rate), "rate", exponent), lit(t.unit[stream_])});
      if (mb) number(mb_label, at(Field::mib_per_second), "MB/sec", 0, mb_unit);
    }
  }

  // The workload's summary after its workers: the overall rate, the improvement over rank 0's
  // single phase, and the mean.
  void summary_lines(std::size_t w, const WorkloadTexts& t) {
    WorkloadFigures& figures = file_.workloads[w];
    const bool mb = t.mb_factor != 0.0;
    // The summary's scale is the phases' times summary_step: 1000000 and 1000, say, would give
    // exponent 9 where a worker's rate has 6.
    const int exponent = decimal_exponent(rate_scale * t.summary_step);
    const auto at = [w](Field field) { return CaptureTarget{w, std::nullopt, field}; };
    figures.overall.emplace();
    figures.mean.emplace();
    if (mb) {
      figures.overall_mib_per_second.emplace();
      figures.mean_mib_per_second.emplace();
    }
    // Must keep the same condition as the improvement line below: a line without its entry would
    // make figure_at throw, and an entry without its line would never be filled.
    if (t.single_phase) figures.improvement.emplace();

    blank();
    number(t.overall_label[stream_], at(Field::overall), "rate", exponent, t.unit[stream_]);
    if (mb) {
      number(mb_label, at(Field::overall_mib_per_second), "MB/sec", 0, mb_unit);
      blank();
    }
    if (t.single_phase)
      number(improvement_label, at(Field::improvement), "times", 0, improvement_unit);
    blank();
    number(average_label[stream_], at(Field::mean), "rate", exponent, t.average_unit[stream_]);
    if (mb) number(mb_label, at(Field::mean_mib_per_second), "MB/sec", 0, mb_unit);
  }

  ResultFile& file_;
  const ProgramTexts& program_;
  const Stream stream_;
};

// The phase that a phase figure's target names: its worker's, or rank 0's single phase.
PhaseFigures& phase_at(WorkloadFigures& workload, const CaptureTarget& target) {
  // Tests whether there is an index, not its value: worker index 0 is present and means rank 1.
  // Both at() and value() throw for a target that no place was made for.
  return target.worker ? workload.workers.at(*target.worker).figures
                       : workload.single_phase.value();
}

// The figure that a number's target names; expected_lines made room for each one.
Figure& figure_at(WorkloadFigures& workload, const CaptureTarget& target) {
  switch (target.field) {
    case Field::seconds:
      return phase_at(workload, target).seconds;
    case Field::rate:
      return phase_at(workload, target).rate;
    case Field::mib_per_second:
      return phase_at(workload, target).mib_per_second.value();
    case Field::overall:
      return workload.overall.value();
    case Field::overall_mib_per_second:
      return workload.overall_mib_per_second.value();
    case Field::improvement:
      return workload.improvement.value();
    case Field::mean:
      return workload.mean.value();
    case Field::mean_mib_per_second:
      return workload.mean_mib_per_second.value();
    case Field::host:
      break;
  }
  throw std::logic_error("a host name is not a figure");
}

// The one place a capture is stored: the host name, or the number read as its figure.
void store(ResultFile& file, int number, const std::string& line, const Piece& p,
           std::string text) {
  WorkloadFigures& workload = file.workloads.at(p.target.workload);
  if (p.kind == Piece::Kind::host) {
    std::string& host = workload.workers.at(p.target.worker.value()).host;
    if (p.first_host)
      host = std::move(text);
    else if (text != host)
      fail(file.path, number,
           "host " + excerpt(text) + " differs from " + excerpt(host) + " on the line before");
    return;
  }
  const auto value = to_double(text);
  if (!value)
    fail(file.path, number,
         excerpt(text) + " is not a number (" + p.text + " in " + excerpt(line) + ")");
  // Worked out before text is moved into the figure, which keeps the printed text and the line
  // number beside the value.
  const double scaled_value = scaled(text, *value, p.exponent);
  figure_at(workload, p.target) = {scaled_value, std::move(text), number};
}

}  // namespace

int read_ranks(const std::string& path, int number, const std::string& line) {
  const std::string prefix = threads_label;
  const std::string digits =
      line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : "";
  // stoi comes last, when the text is known to be 1 to 4 digits, so it can neither throw nor
  // overflow. A leading zero is refused, and with it 0 ranks, which whole_file takes to mean not
  // yet known.
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0' ||
      std::stoi(digits) > max_ranks)
    fail(path, number,
         "expected " + in_quotes(prefix + "<ranks>") + " with 1 to " + std::to_string(max_ranks) +
             " ranks, found " + excerpt(line));
  return std::stoi(digits);
}

std::optional<std::string> version_in_title(const ProgramTexts& program, Copy copy,
                                            const std::string& line) {
  const auto [before, after] =
      title_around_version(program, copy == Copy::console ? console : file);
  // The size test asks for at least one character of version, and keeps the two ends from
  // overlapping in a short line.
  if (line.size() <= before.size() + after.size() || !line.starts_with(before) ||
      !line.ends_with(after))
    return std::nullopt;
  const std::string version =
      line.substr(before.size(), line.size() - before.size() - after.size());
  if (version.size() > longest_version ||
      version.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.+~_-") !=
          std::string::npos)
    return std::nullopt;
  return version;
}

std::size_t ranks_line_index(const ProgramTexts& program, Copy copy) {
  return copy == Copy::console ? 4 + static_cast<std::size_t>(program.banner_empty_lines) : 2;
}

std::vector<LineTemplate> expected_lines(ResultFile& file, const ProgramTexts& program) {
  Layout layout(file, program);
  layout.whole_file();
  return std::move(layout.lines);
}

std::string shown(const LineTemplate& expected) {
  std::string s;
  for (const Piece& p : expected) s += p.kind == Piece::Kind::literal ? p.text : "<" + p.text + ">";
  return s;
}

std::size_t longest(const LineTemplate& expected) {
  std::size_t n = 0;
  for (const Piece& p : expected)
    n += p.kind == Piece::Kind::literal
             ? p.text.size()
             : (p.kind == Piece::Kind::number ? longest_number : longest_host);
  return n;
}

void match_line(ResultFile& file, int number, const std::string& line,
                const LineTemplate& expected) {
  // Does not return, as fail throws; the code after each call relies on that.
  auto mismatch = [&] {
    fail(file.path, number, "expected " + in_quotes(shown(expected)) + ", found " + excerpt(line));
  };
  // The start of the next piece; it never passes the end of the line, where compare would throw.
  // For "ab12cd" against "ab", a number and "cd": at is 2, end is 6 - 2 = 4, "12" is stored, and
  // "cd" then matches at 4.
  std::size_t at = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Piece& p = expected[i];
    if (p.kind == Piece::Kind::literal) {
      if (line.compare(at, p.text.size(), p.text) != 0) mismatch();
      at += p.text.size();
      continue;
    }
    // A capture runs to the literal after it: the last occurrence for a host name (which may
    // hold anything), the first for a number, the end of the line when nothing follows.
    std::size_t end = line.size();
    if (i + 1 < expected.size()) {
      // Takes the next piece to be a literal: Layout puts one after each capture, so no two
      // captures touch.
      const std::string& next = expected[i + 1].text;
      const bool last_piece = i + 2 == expected.size();
      if (last_piece) {
        // The last literal must end the line. The length test keeps it from overlapping what is
        // already matched, and line.size() - next.size() from wrapping.
        if (line.size() < at + next.size() ||
            line.compare(line.size() - next.size(), next.size(), next) != 0)
          mismatch();
        end = line.size() - next.size();
      } else {
        // Searching from the right takes a host whole even if it contains the label itself. But
        // rfind has no left bound and can find the literal before the host starts, which end < at
        // refuses.
        end = p.kind == Piece::Kind::host ? line.rfind(next) : line.find(next, at);
        if (end == std::string::npos || end < at) mismatch();
      }
    }
    store(file, number, line, p, line.substr(at, end - at));
    at = end;
  }
  // Catches text after a line of literals alone, such as a character on a line that should be
  // empty; with a capture, the last piece already ends the line.
  if (at != line.size()) mismatch();
}

}  // namespace benchreport
