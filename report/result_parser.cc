// Reads a result file against the exact layout its program writes for its number of ranks: every
// line, blank ones included, is known in advance, so anything else is an error at that line.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "result_file.h"

namespace benchreport {

namespace {

const std::string procbench_title =
    "Quorvane :: Kelvary Benchmark MultiProcessor Lite for NetBSD Clusters on Sparc 64 bit system "
    "2022.02.17.";
const std::string membench_title =
    "Quorvane :: Kelvary Benchmark MultiProcessor Memory Lite for NetBSD  Clusters on Sparc 64bit "
    "system "
    "2022.02.17.";
constexpr int max_ranks = 4096;

// One piece of an expected line: literal text, or a number or host name to capture.
struct Piece {
  enum Kind { literal, number, host } kind;
  std::string text;  // the literal, or the placeholder shown in messages
  int exponent = 0;  // a number's printed value times 10^exponent
  std::function<void(Figure)> store_number;
  std::function<std::string(const std::string&)> store_host;  // returns an error, or ""
};

using LineTemplate = std::vector<Piece>;

Piece lit(std::string text) { return {Piece::literal, std::move(text), 0, nullptr, nullptr}; }

[[noreturn]] void fail(const std::string& path, int line, const std::string& what) {
  throw ParseError(shown_path(path) + ":" + std::to_string(line) + ": " + what);
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string shown(const LineTemplate& expected) {
  std::string s;
  for (const Piece& p : expected) s += p.kind == Piece::literal ? p.text : "<" + p.text + ">";
  return s;
}

// The printed text as a double: the whole text, in the streams' notation (no blanks, no hex).
std::optional<double> to_double(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.eE+-infa") != std::string::npos) return {};
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return {};
  return value;
}

// Scales by a power of ten in decimal, so that "2354.7" Millions becomes exactly 2354700000.
double scaled(const std::string& text, double value, int exponent) {
  if (exponent == 0 || !std::isfinite(value)) return value;
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const int power = (e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1)) + exponent;
  return std::strtod((mantissa + "e" + std::to_string(power)).c_str(), nullptr);
}

void match_line(const std::string& path, int number, const std::string& line,
                const LineTemplate& expected) {
  auto mismatch = [&] {
    fail(path, number, "expected " + in_quotes(shown(expected)) + ", found " + in_quotes(line));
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
      const std::string error = p.store_host(text);
      if (!error.empty()) fail(path, number, error);
    } else {
      const auto value = to_double(text);
      if (!value)
        fail(path, number,
             in_quotes(text) + " is not a number (" + p.text + " in " + in_quotes(line) + ")");
      p.store_number({scaled(text, *value, p.exponent), text, number});
    }
    at = end;
  }
  if (at != line.size()) mismatch();
}

// How a workload's rates are printed.
struct RateUnit {
  std::string printed;  // " Millions Executions/sec."
  int exponent;
};
const RateUnit millions_executions{" Millions Executions/sec.", 6};
const RateUnit millions_allocations{" Millions Allocations/sec.", 6};
const RateUnit giga_executions{" Giga Executions/sec.", 9};

struct MultiPhase {
  std::string elapsed_label = "The system spent: ";
  RateUnit unit;
  RateUnit average_unit;
  std::string overall_label = "Overall, It was: ";
  bool mib = false;
  bool per_worker = true;
  bool improvement = true;
};

// The expected lines of one file, each capture bound to the field it fills.
class Layout {
 public:
  explicit Layout(ResultFile& file) : file_(file) { file_.workloads.reserve(4); }

  std::vector<LineTemplate> lines;

  void blank(int n = 1) {
    for (int i = 0; i < n; ++i) lines.push_back({lit("")});
  }
  void literal(const std::string& text) { lines.push_back({lit(text)}); }
  void number(const std::string& prefix, Figure& into, const std::string& what, int exponent,
              const std::string& suffix) {
    lines.push_back({lit(prefix), number_piece(into, what, exponent), lit(suffix)});
  }

  Workload& workload(const std::string& title, const std::string& unit, const RateUnit& rate) {
    Workload& w = file_.workloads.emplace_back();
    w.title = title;
    w.unit = unit;
    w.printed_unit = rate.printed.substr(1);
    w.printed_scale = std::pow(10.0, rate.exponent);
    literal(title);
    return w;
  }

  void single_phase(Workload& w, const RateUnit& unit, bool mib) {
    PhaseFigures& f = w.single_phase.emplace();
    number("The system spent: ", f.seconds, "seconds", 0, " Secs. ");
    number("It was: ", f.rate, "rate", unit.exponent, unit.printed);
    if (mib)
      number("Conventionally, it was: ", f.mib_per_second.emplace(), "MB/sec", 0, " MB/sec.");
    blank();
  }

  void multi_phase(Workload& w, const MultiPhase& m) {
    if (m.per_worker) {
      w.workers.resize(file_.ranks - 1);
      for (int rank = 1; rank < file_.ranks; ++rank) {
        WorkerFigures& worker = w.workers[rank - 1];
        worker.rank = rank;
        const std::string prefix = "Thread:" + std::to_string(rank) + " @";
        lines.push_back({lit(prefix), host_piece(worker.host, true), lit(" " + m.elapsed_label),
                         number_piece(worker.figures.seconds, "seconds", 0), lit(" Secs. ")});
        lines.push_back({lit(prefix), host_piece(worker.host, false), lit(" It was: "),
                         number_piece(worker.figures.rate, "rate", m.unit.exponent),
                         lit(m.unit.printed)});
        if (m.mib)
          number("Conventionally, it was: ", worker.figures.mib_per_second.emplace(), "MB/sec", 0,
                 " MB/sec.");
      }
    }
    blank();
    number(m.overall_label, w.overall.emplace(), "rate", m.unit.exponent, m.unit.printed);
    if (m.mib) {
      number("Conventionally, it was: ", w.overall_mib_per_second.emplace(), "MB/sec", 0,
             " MB/sec.");
      blank();
    }
    if (m.improvement)
      number("Multi-Thread Improvements: ", w.improvement.emplace(), "times", 0, " times.");
    blank();
    number("Among all nodes, the average per thread  was: ", w.mean.emplace(), "rate",
           m.average_unit.exponent, m.average_unit.printed);
    if (m.mib)
      number("Conventionally, it was: ", w.mean_mib_per_second.emplace(), "MB/sec", 0, " MB/sec.");
  }

 private:
  static Piece number_piece(Figure& into, const std::string& what, int exponent) {
    return {Piece::number, what, exponent, [&into](Figure f) { into = std::move(f); }, nullptr};
  }
  // A worker's two lines must name the same host.
  static Piece host_piece(std::string& into, bool first) {
    return {Piece::host, "host", 0, nullptr,
            [&into, first](const std::string& host) -> std::string {
              if (first) {
                into = host;
                return "";
              }
              return host == into ? ""
                                  : "host " + in_quotes(host) + " differs from " + in_quotes(into) +
                                        " on the line before";
            }};
  }
  ResultFile& file_;
};

void procbench_layout(Layout& l, int ranks) {
  if (ranks > 1) {
    Workload& w = l.workload("Effective Frequency.", "executions/s", giga_executions);
    l.multi_phase(w, {.unit = giga_executions,
                      .average_unit = giga_executions,
                      .overall_label = "Overall, Effective Frequency was: ",
                      .per_worker = false,
                      .improvement = false});
    l.blank();
  }
  for (const char* title : {"Float Streaming.", "Integer Streaming.", "Logic Streaming."}) {
    const bool integer = std::string_view(title) == "Integer Streaming.";
    l.blank(integer ? 2 : 1);
    Workload& w = l.workload(title, "executions/s", millions_executions);
    l.literal("Force to be single thread.");
    l.single_phase(w, millions_executions, false);
    if (ranks == 1) continue;
    l.blank();
    l.literal("Multi-Thread Enabled:");
    l.multi_phase(w, {.unit = millions_executions, .average_unit = millions_executions});
    if (integer) l.blank();
  }
  l.blank();
}

void membench_layout(Layout& l, int ranks) {
  l.literal("Force to be single thread.");
  l.blank();
  Workload& power =
      l.workload("Power of Memory Allocation.", "allocations/s", millions_allocations);
  l.single_phase(power, millions_allocations, false);
  Workload& low = l.workload("Low speeds:", "executions/s", millions_executions);
  l.single_phase(low, millions_executions, true);
  Workload& high = l.workload("High speeds:", "executions/s", millions_executions);
  l.single_phase(high, millions_executions, true);
  l.blank();
  if (ranks > 1) {
    // The multi-phase sections name their workloads again; the figures go to the same workloads.
    const auto section = [&l](const std::string& title) {
      l.literal("Multi-Thread Enabled:");
      l.blank();
      l.literal(title);
    };
    section(power.title);
    l.multi_phase(power, {.elapsed_label = "This thread spent: ",
                          .unit = millions_allocations,
                          .average_unit = millions_allocations,
                          .overall_label = "Overall, it was: "});
    // The file prints the mean of these two in "Allocations/sec."; it is the mean executions rate.
    l.blank(2);
    section(low.title);
    l.multi_phase(low, {.elapsed_label = "The spent: ",
                        .unit = millions_executions,
                        .average_unit = millions_allocations,
                        .mib = true});
    l.blank(2);
    section(high.title);
    l.multi_phase(high,
                  {.unit = millions_executions, .average_unit = millions_allocations, .mib = true});
  }
  l.blank();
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
  const std::string prefix = "Thread(s): ";
  const std::string digits =
      line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : "";
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0' ||
      std::stoi(digits) > max_ranks)
    fail(path, 3,
         "expected " + in_quotes("Thread(s): <ranks>") + " with 1 to " + std::to_string(max_ranks) +
             " ranks, found " + in_quotes(line));
  return std::stoi(digits);
}

// "<prefix><zone> time <asctime text>\n @ <host>.txt", the name the programs give their files.
void read_file_name(ResultFile& file) {
  const std::string name = std::filesystem::path(file.path).filename().string();
  const std::string prefix = file.program == "procbench"
                                 ? "results_processors_lite_netbsd_sparc64_clusters @ "
                                 : "results_memory_lite_netbsd_sparc64_clusters ";
  if (name.compare(0, prefix.size(), prefix) != 0) return;
  const std::size_t time = name.find(" time ", prefix.size());
  const std::size_t host = name.find("\n @ ", time);
  if (time == std::string::npos || host == std::string::npos || name.size() < host + 8 ||
      name.compare(name.size() - 4, 4, ".txt") != 0)
    return;
  std::tm start{};
  const std::string asctime_text = name.substr(time + 6, host - time - 6);
  const char* end = strptime(asctime_text.c_str(), "%a %b %d %H:%M:%S %Y", &start);
  if (!end || *end) return;
  char iso[32];
  std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &start);
  file.zone = name.substr(prefix.size(), time - prefix.size());
  file.start_time = iso;
  file.host = name.substr(host + 4, name.size() - 4 - host - 4);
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
  if (lines[0] == procbench_title)
    file.program = "procbench";
  else if (lines[0] == membench_title)
    file.program = "membench";
  else
    fail(path, 1,
         "not a result file of procbench or membench: unknown title " + in_quotes(lines[0]));

  // The number of ranks decides the layout of the rest.
  if (lines.size() >= 3) file.ranks = parse_ranks(path, lines[2]);
  Layout layout(file);
  layout.literal(lines[0]);
  layout.blank();
  layout.literal(file.ranks ? "Thread(s): " + std::to_string(file.ranks) : "Thread(s): <ranks>");
  layout.blank();
  if (file.ranks > 0)
    (file.program == "procbench" ? procbench_layout : membench_layout)(layout, file.ranks);

  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (i >= lines.size())
      fail(path, number,
           "the file ends here, but " + in_quotes(shown(layout.lines[i])) + " should follow");
    match_line(path, number, lines[i], layout.lines[i]);
  }
  if (lines.size() > layout.lines.size())
    fail(path, static_cast<int>(layout.lines.size()) + 1,
         "a line after the end of the report: " + in_quotes(lines[layout.lines.size()]));
  read_file_name(file);
  return file;
}

ResultFile read_result_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ParseError(shown_path(path) + ": cannot be read: " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ParseError(shown_path(path) + ": reading it failed");
  return parse_result_file(path, text.str());
}

}  // namespace benchreport
