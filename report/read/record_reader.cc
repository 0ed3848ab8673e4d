// Reads the fields of a run record that benchreport uses, each checked for its type and form;
// the rest of the record is kept as it is, in its document.
#include "record_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cpu_lists.h"
#include "errors.h"
#include "membench_texts.h"
#include "number_text.h"
#include "procbench_texts.h"
#include "report_texts.h"
#include "result_parser.h"
#include "run_record_keys.h"
#include "start_time.h"

namespace benchreport {

using report_texts::parse_cpu_list;

namespace {

using json = nlohmann::json;
namespace key = record_format::key;

// The deepest a record nests: the document, workloads, a workload, its workers, a worker. More
// would only be a file built to exhaust the reader.
constexpr int deepest_record = 8;

// The record's fields, each named in the messages by its place: "ranks[2].cpus".
class RecordFields {
 public:
  explicit RecordFields(const std::string& path) : path_(path) {}

  [[noreturn]] void wrong(const std::string& field, const std::string& what) const {
    throw ParseError(shown_path(path_) + ": " + field + ": " + what);
  }

  const json& member(const json& object, const std::string& field, const char* key) const {
    if (!object.is_object()) wrong(field, "expected an object, found " + kind(object));
    const auto at = object.find(key);
    if (at == object.end()) wrong(place(field, key), "missing");
    return *at;
  }

  std::string text(const json& object, const std::string& field, const char* key) const {
    const json& j = member(object, field, key);
    if (!j.is_string()) wrong(place(field, key), "expected a string, found " + kind(j));
    return j.get<std::string>();
  }

  std::optional<std::string> text_or_null(const json& object, const std::string& field,
                                          const char* key) const {
    if (member(object, field, key).is_null()) return std::nullopt;
    return text(object, field, key);
  }

  // A list like "0-3,8", or null.
  std::optional<std::string> list_or_null(const json& object, const std::string& field,
                                          const char* key) const {
    std::optional<std::string> list = text_or_null(object, field, key);
    if (list && !parse_cpu_list(*list))
      wrong(place(field, key), excerpt(*list) + " is not a list like \"0-3,8\"");
    return list;
  }

  // A finite number, or null where the run's double was not finite.
  std::optional<double> number_or_null(const json& object, const std::string& field,
                                       const char* key) const {
    const json& j = member(object, field, key);
    if (j.is_null()) return std::nullopt;
    if (!j.is_number() || !std::isfinite(j.get<double>()))
      wrong(place(field, key), "expected a number or null, found " + kind(j));
    return j.get<double>();
  }

  std::int64_t integer(const json& object, const std::string& field, const char* key) const {
    const json& j = member(object, field, key);
    if (!j.is_number_integer()) wrong(place(field, key), "expected an integer, found " + kind(j));
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > INT64_MAX)
      wrong(place(field, key), "beyond any count");
    return j.get<std::int64_t>();
  }

  const json& array(const json& object, const std::string& field, const char* key) const {
    const json& j = member(object, field, key);
    if (!j.is_array()) wrong(place(field, key), "expected an array, found " + kind(j));
    return j;
  }

  static std::string place(const std::string& field, const char* key) {
    return field.empty() ? key : field + "." + key;
  }
  static std::string item(const std::string& field, const char* key, std::size_t i) {
    return place(field, key) + "[" + std::to_string(i) + "]";
  }

 private:
  static std::string kind(const json& j) {
    return j.is_number() ? std::string("a number") : std::string("a JSON ") + j.type_name();
  }

  const std::string& path_;
};

// "2026-12-22T02:17:47+00:00": a local time with its offset from UTC.
bool is_local_time(const std::string& text) {
  const std::string_view form = "0000-00-00T00:00:00+00:00";
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = text[i];
    const bool fits = form[i] == '0'   ? c >= '0' && c <= '9'
                      : form[i] == '+' ? c == '+' || c == '-'
                                       : c == form[i];
    if (!fits) return false;
  }
  return true;
}

// One pass over the record's text: nlohmann's own builder makes the document the fields are read
// from, and beside it the record is laid out as `benchreport json` shows it, so that nothing
// parses it again. The nesting and each object's keys are checked as they come: a key given twice
// is refused, since readers differ on which one counts (jq takes the last, others the first).
class OnePass {
 public:
  OnePass(const std::string& path, json& document) : path_(path), builder_(document) {}

  bool null() { return value("null") && builder_.null(); }
  bool boolean(bool v) { return value(v ? "true" : "false") && builder_.boolean(v); }
  bool number_integer(json::number_integer_t v) {
    return value(std::to_string(v)) && builder_.number_integer(v);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return value(std::to_string(v)) && builder_.number_unsigned(v);
  }
  bool number_float(json::number_float_t v, const json::string_t& text) {
    return value(json(v).dump()) && builder_.number_float(v, text);
  }
  bool string(json::string_t& v) {
    before_value();
    quoted(v);
    return builder_.string(v);
  }
  bool binary(json::binary_t& v) { return builder_.binary(v); }  // never in JSON text
  bool start_object(std::size_t size) { return open('{') && builder_.start_object(size); }
  bool key(json::string_t& k) {
    Level& level = levels_.back();
    level.key = k;
    if (!level.keys.insert(k).second)
      throw ParseError(shown_path(path_) + ": " + terminal_text(place(), 160) +
                       ": a key given twice in one object");
    next_item(level);
    quoted(k);
    laid_out_ += ": ";
    return builder_.key(k);
  }
  bool end_object() { return close('}') && builder_.end_object(); }
  bool start_array(std::size_t size) { return open('[') && builder_.start_array(size); }
  bool end_array() { return close(']') && builder_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return builder_.parse_error(at, token, e);
  }

  // The record as `benchreport json` lays it out, two spaces a level, as nlohmann's dump(2).
  std::string laid_out() && { return std::move(laid_out_); }

 private:
  struct Level {
    bool object = false;
    bool empty = true;
    std::unordered_set<std::string> keys;  // of an object
    std::string key;                       // an object's latest
    std::size_t items = 0;                 // an array's so far
  };

  // Where the latest key or item is: "ranks[2].cpus".
  std::string place() const {
    std::string at;
    for (const Level& level : levels_)
      if (level.object)
        at += (at.empty() ? "" : ".") + level.key;
      else
        at += "[" + std::to_string(level.items - 1) + "]";
    return at;
  }

  void next_item(Level& level) {
    laid_out_ += level.empty ? "\n" : ",\n";
    level.empty = false;
    laid_out_.append(2 * levels_.size(), ' ');
  }

  // An object's values follow their keys; an array's stand each on its line.
  void before_value() {
    if (levels_.empty() || levels_.back().object) return;
    next_item(levels_.back());
    ++levels_.back().items;
  }

  // As dump escapes it: the parser has checked its UTF-8, and only control characters, '"' and
  // '\\' are escaped. Made a json each, the strings tripled the time of the reading.
  void quoted(const std::string& text) {
    laid_out_ += '"';
    for (const char c : text) switch (c) {
        case '"':
          laid_out_ += "\\\"";
          break;
        case '\\':
          laid_out_ += "\\\\";
          break;
        case '\b':
          laid_out_ += "\\b";
          break;
        case '\t':
          laid_out_ += "\\t";
          break;
        case '\n':
          laid_out_ += "\\n";
          break;
        case '\f':
          laid_out_ += "\\f";
          break;
        case '\r':
          laid_out_ += "\\r";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            laid_out_ += escaped;
          } else {
            laid_out_ += c;
          }
      }
    laid_out_ += '"';
  }

  bool value(std::string_view text) {
    before_value();
    laid_out_ += text;
    return true;
  }

  bool open(char bracket) {
    if (levels_.size() >= static_cast<std::size_t>(deepest_record))
      throw ParseError(shown_path(path_) + ": nested deeper than any run record (" +
                       std::to_string(deepest_record) + " levels)");
    before_value();
    laid_out_ += bracket;
    levels_.emplace_back().object = bracket == '{';
    return true;
  }

  bool close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) {
      laid_out_ += '\n';
      laid_out_.append(2 * levels_.size(), ' ');
    }
    laid_out_ += bracket;
    return true;
  }

  const std::string& path_;
  nlohmann::detail::json_sax_dom_parser<json> builder_;
  std::vector<Level> levels_;
  std::string laid_out_;
};

// The document, and the record laid out where its text is not so already.
// A second that can be: a day of the calendar, a time of day without a leap second (the programs
// take theirs from the system clock, which shows none), and an offset no zone exceeds
// (-12:00 to +14:00, taken as 14:00 either way).
bool is_real_time(const std::string& local_time) {
  const std::optional<int> offset = fixed_offset(local_time.substr(19));
  return utc_seconds(local_time) && local_time.compare(17, 2, "60") != 0 && offset &&
         std::abs(*offset) <= 14 * 3600;
}

json parsed(const std::string& path, const std::string& text, std::string& laid_out) {
  json j;
  OnePass pass(path, j);
  try {
    json::sax_parse(text, &pass);
  } catch (const json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ...", or a number too large for a
    // double ("[json.exception.out_of_range.406] number overflow parsing ..."): the reason,
    // escaped.
    const std::string what = e.what();
    const std::size_t reason = what.find("] ");
    throw ParseError(
        shown_path(path) + ": not valid JSON: " +
        terminal_text(reason == std::string::npos ? what : what.substr(reason + 2), 160));
  }
  laid_out = std::move(pass).laid_out();
  // The programs write their records so: kept once, not twice.
  const bool as_written = text.size() == laid_out.size() + 1 && text.back() == '\n' &&
                          text.compare(0, laid_out.size(), laid_out) == 0;
  if (text == laid_out || as_written) laid_out.clear();
  return j;
}

void read_ranks(const RecordFields& f, const json& j, RunRecord& record) {
  const json& ranks = f.array(j, "", key::ranks);
  if (ranks.empty()) f.wrong(key::ranks, "no rank");
  if (ranks.size() > static_cast<std::size_t>(report_texts::max_ranks))
    f.wrong(key::ranks, "more than " + std::to_string(report_texts::max_ranks) + " ranks");
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    const std::string at = RecordFields::item("", key::ranks, i);
    const json& r = ranks[i];
    if (f.integer(r, at, key::rank) != static_cast<std::int64_t>(i))
      f.wrong(RecordFields::place(at, key::rank),
              "expected " + std::to_string(i) + ": the ranks in rank order");
    record.ranks.push_back({.rank = static_cast<int>(i),
                            .host = f.text(r, at, key::host),
                            .cpus = f.list_or_null(r, at, key::cpus),
                            .online_cpus = f.list_or_null(r, at, key::online_cpus),
                            .numa_nodes = f.list_or_null(r, at, key::numa_nodes),
                            .cpu_model = f.text_or_null(r, at, key::cpu_model)});
  }
}

PhaseRecord phase(const RecordFields& f, const json& j, const std::string& at) {
  return {f.number_or_null(j, at, key::seconds), f.number_or_null(j, at, key::rate)};
}

void read_workloads(const RecordFields& f, const json& j, bool states_iterations,
                    RunRecord& record) {
  const json& workloads = f.array(j, "", key::workloads);
  for (std::size_t i = 0; i < workloads.size(); ++i) {
    const std::string at = RecordFields::item("", key::workloads, i);
    WorkloadRecord& w = record.workloads.emplace_back();
    w.title = f.text(workloads[i], at, key::title);
    if (states_iterations) {
      w.iterations = f.integer(workloads[i], at, key::iterations);
      if (w.iterations < 1)
        f.wrong(RecordFields::place(at, key::iterations),
                "expected a count above 0, found " + std::to_string(w.iterations));
    } else {
      w.iterations = shipped_iterations(record.program, w.title).value_or(0);
    }
    if (const json& single = f.member(workloads[i], at, key::single_phase); !single.is_null())
      w.single_phase = phase(f, single, RecordFields::place(at, key::single_phase));
    const json& workers = f.array(workloads[i], at, key::workers);
    for (std::size_t k = 0; k < workers.size(); ++k) {
      const std::string worker_at = RecordFields::item(at, key::workers, k);
      const std::int64_t rank = f.integer(workers[k], worker_at, key::rank);
      if (rank < 1 || rank >= report_texts::max_ranks)
        f.wrong(RecordFields::place(worker_at, key::rank),
                "expected a worker's rank, 1 to " + std::to_string(report_texts::max_ranks - 1));
      w.workers.push_back({static_cast<int>(rank), phase(f, workers[k], worker_at)});
    }
  }
}

// The checks, when the record has them: each rank's host and C library come from its facts.
void read_checks(const RecordFields& f, const json& j, RunRecord& record) {
  if (!j.contains(key::checks)) return;
  const json& checks = f.array(j, "", key::checks);
  const json& ranks = j.at(key::ranks);
  std::vector<RankCheckRecord>& out = record.checks.emplace();
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const std::string at = RecordFields::item("", key::checks, i);
    const std::int64_t rank = f.integer(checks[i], at, key::rank);
    if (rank < 0 || rank >= static_cast<std::int64_t>(record.ranks.size()))
      f.wrong(RecordFields::place(at, key::rank), "not a rank of the record's ranks");
    RankCheckRecord& r = out.emplace_back();
    r.rank = static_cast<int>(rank);
    r.host = record.ranks[static_cast<std::size_t>(rank)].host;
    const json& facts = ranks[static_cast<std::size_t>(rank)];
    r.libc = facts.contains(key::libc) && facts[key::libc].is_string()
                 ? facts[key::libc].get<std::string>()
                 : "";
    r.cpu_features = f.text(checks[i], at, key::cpu_features);
    r.math_library = f.text(checks[i], at, key::math_library);
    const json& workloads = f.array(checks[i], at, key::workloads);
    for (std::size_t k = 0; k < workloads.size(); ++k) {
      const std::string w_at = RecordFields::item(at, key::workloads, k);
      WorkloadCheckRecord& w = r.workloads.emplace_back();
      w.title = f.text(workloads[k], w_at, key::title);
      if (workloads[k].contains(key::walk_version)) {
        w.walk_version = f.integer(workloads[k], w_at, key::walk_version);
        if (*w.walk_version < 1)
          f.wrong(RecordFields::place(w_at, key::walk_version), "not a walk version, 1 or more");
      }
      w.digest = f.text_or_null(workloads[k], w_at, key::digest);
      if (const json& wrong = f.member(workloads[k], w_at, key::wrong_values); !wrong.is_null())
        w.wrong_values = f.integer(workloads[k], w_at, key::wrong_values);
    }
  }
}

}  // namespace

std::optional<std::int64_t> shipped_iterations(const std::string& program,
                                               const std::string& title) {
  for (const report_texts::ProgramTexts* p : {&procbench_texts::program, &membench_texts::program})
    if (program == p->name)
      for (const report_texts::WorkloadTexts* w : p->workloads)
        if (title == w->title) return static_cast<std::int64_t>(w->iterations);
  return std::nullopt;
}

std::size_t largest_record() {
  // A record at 4096 ranks takes about 3 MiB. At its longest a rank's entry is about 12 KiB: a
  // 255-byte host name with every byte escaped (1,530 bytes), the CPU lists of a 1,024-CPU host
  // with every other CPU (about 2 KiB each), and long kernel, CPU model, libc and tunables texts;
  // 48 MiB at 4096 ranks, with the figures (four workloads of 4,095 workers, under 2 MiB) and
  // the build and MPI texts. 64 MiB holds that, and is still read and parsed in memory.
  return std::size_t{64} << 20;
}

std::string_view shown_document(const RunRecord& record) {
  if (!record.laid_out.empty()) return record.laid_out;
  std::string_view text = record.document;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

RunRecord parse_run_record(const std::string& path, const std::string& text) {
  std::string laid_out;
  const json j = parsed(path, text, laid_out);
  const RecordFields f(path);
  if (!j.is_object()) f.wrong("the record", "expected a JSON object");
  const auto format = j.find(key::format);
  const bool known_format =
      format != j.end() && format->is_string() &&
      (*format == record_format::current || *format == record_format::shipped_counts);
  if (!known_format)
    throw ParseError(shown_path(path) + ": not a run record of format \"" +
                     record_format::shipped_counts + "\" or \"" + record_format::current + "\"");
  RunRecord record;
  record.path = path;
  record.program = f.text(j, "", key::program);
  record.version = f.text(j, "", key::version);
  const json& start = f.member(j, "", key::start);
  record.start_time = f.text(start, key::start, key::time);
  if (!is_local_time(record.start_time))
    f.wrong(RecordFields::place(key::start, key::time),
            excerpt(record.start_time) + " is not a time like " + "\"2026-12-22T02:17:47+00:00\"");
  if (!is_real_time(record.start_time))
    f.wrong(RecordFields::place(key::start, key::time),
            excerpt(record.start_time) +
                " is not a real time: no such day, time of day or offset (at most "
                "14:00 either way)");
  record.zone = f.text(start, key::start, key::zone);
  const json& build = f.member(j, "", key::build);
  record.compiler = f.text(build, key::build, key::compiler);
  record.kernel_flags = f.text(build, key::build, key::kernel_flags);
  record.build_type = f.text(build, key::build, key::build_type);
  record.mpi_library = f.text(f.member(j, "", key::mpi), key::mpi, key::library_version);
  read_ranks(f, j, record);
  read_workloads(f, j, *format == record_format::current, record);
  read_checks(f, j, record);
  record.document = text;
  record.laid_out = std::move(laid_out);
  return record;
}

}  // namespace benchreport
