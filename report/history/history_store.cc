#include "history_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "record_reader.h"
#include "start_time.h"

namespace benchreport {

namespace {

// How long a writer waits for another's transaction before it gives up.
constexpr int busy_milliseconds = 60000;

// An SQLite failure in our words, with the history's path: a history that cannot be used is an
// input that cannot be used, exit status 2 (1 is only for the output).
[[noreturn]] void refuse(sqlite3* db, int rc, const std::string& path) {
  const std::string said = db ? sqlite3_errmsg(db) : "out of memory";
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      throw InputError("damaged history database " + path + ": " + said + "; left as it is");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw InputError(path + ": the history is locked: another process held it for more than " +
                       std::to_string(busy_milliseconds / 1000) + " s; try again later");
    case SQLITE_READONLY:
      throw InputError(path + ": the history is read-only; it can be read, but runs cannot be " +
                       "recorded into it");
    case SQLITE_CANTOPEN:
      throw InputError(path + ": the history cannot be opened: it, or its directory, where " +
                       "SQLite keeps its -wal and -shm files, is read-only or missing");
    case SQLITE_FULL:
      throw InputError(path + ": the disk is full; the history is left as it was");
    case SQLITE_IOERR:
      throw InputError(path + ": the history could not be read or written (an I/O error)");
    case SQLITE_NOMEM:
      throw InputError(path + ": out of memory");
    default:
      throw InputError(path + ": SQLite failed: " + said);
  }
}

const char* const schema = R"(
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  sha256 TEXT NOT NULL UNIQUE,
  program TEXT NOT NULL, version TEXT NOT NULL, ranks INTEGER NOT NULL,
  start_time TEXT NOT NULL, start_utc INTEGER, zone TEXT, host TEXT,
  file_name TEXT NOT NULL, console_copy INTEGER NOT NULL,
  compiler TEXT, kernel_flags TEXT, build_type TEXT, mpi_library TEXT, record TEXT);
CREATE TABLE workloads (
  run_id INTEGER NOT NULL REFERENCES runs(id), position INTEGER NOT NULL,
  title TEXT NOT NULL, unit TEXT NOT NULL, printed_unit TEXT NOT NULL, printed_scale REAL NOT NULL,
  PRIMARY KEY (run_id, position));
CREATE TABLE figures (
  run_id INTEGER NOT NULL, workload INTEGER NOT NULL,
  phase TEXT NOT NULL, rank INTEGER, host TEXT, seconds REAL, rate REAL, mib_per_second REAL,
  FOREIGN KEY (run_id, workload) REFERENCES workloads(run_id, position));
CREATE INDEX figures_of_run ON figures(run_id, workload);
CREATE INDEX runs_in_time ON runs(start_utc, id);
)";

// One prepared statement; values only ever reach it bound.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql, const std::string& path) : db_(db), path_(path) {
    if (const int rc = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); rc != SQLITE_OK) fail(rc);
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& v) {
    return check(sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
  }
  Statement& bind(int i, const std::optional<std::string>& v) {
    return v ? bind(i, *v) : check(sqlite3_bind_null(s_, i));
  }
  Statement& bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(s_, i, v)); }
  Statement& bind(int i, const std::optional<std::int64_t>& v) {
    return v ? bind(i, *v) : check(sqlite3_bind_null(s_, i));
  }
  // NaN as null: SQLite holds none.
  Statement& bind(int i, std::optional<double> v) {
    return v && !std::isnan(*v) ? check(sqlite3_bind_double(s_, i, *v))
                                : check(sqlite3_bind_null(s_, i));
  }
  // Whether a row came; false when done.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(rc);
    return false;
  }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  bool is_null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s_, c))) : std::string();
  }
  std::int64_t integer(int c) const { return sqlite3_column_int64(s_, c); }
  double real(int c) const { return is_null(c) ? NAN : sqlite3_column_double(s_, c); }

 private:
  Statement& check(int rc) {
    if (rc != SQLITE_OK) fail(rc);
    return *this;
  }
  [[noreturn]] void fail(int rc) const { refuse(db_, rc, path_); }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  const std::string& path_;
};

void execute(sqlite3* db, const char* sql, const std::string& path) {
  if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
    refuse(db, rc, path);
}

// One transaction: begun when made, committed by commit(), else rolled back when it ends, so
// that a throw anywhere in between leaves nothing half done.
class Transaction {
 public:
  Transaction(sqlite3* db, const std::string& path, const char* begin = "BEGIN")
      : db_(db), path_(path) {
    execute(db, begin, path);
  }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    execute(db_, "COMMIT", path_);
    open_ = false;
  }

 private:
  sqlite3* db_;
  const std::string& path_;
  bool open_ = true;
};

// Into write-ahead logging. Two writers that both open a new database in rollback mode and switch
// at once deadlock on the upgrade of their shared locks, and SQLite answers one of them "database
// is locked" without waiting: that one waits here and tries again, within the busy timeout.
void use_write_ahead_log(sqlite3* db, const std::string& path) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_milliseconds);
  for (;;) {
    const int status = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (status == SQLITE_OK) return;
    if ((status & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
      refuse(db, status, path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::int64_t single_integer(sqlite3* db, const char* sql, const std::string& path) {
  Statement s(db, sql, path);
  return s.step() ? s.integer(0) : 0;
}

// A file that is not empty must open as SQLite does: its first 16 bytes.
void check_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof magic);
  if (in.gcount() != sizeof magic ||
      std::string(magic, sizeof magic) != std::string("SQLite format 3", 16))
    throw InputError(path + ": not an SQLite database; left as it is");
}

// The tables and columns of this schema, in order: what makes a database a history where an
// earlier benchreport, which set no application_id, made it.
const char* const history_columns =
    "figures(run_id,workload,phase,rank,host,seconds,rate,mib_per_second)"
    "runs(id,sha256,program,version,ranks,start_time,start_utc,zone,host,file_name,console_copy,"
    "compiler,kernel_flags,build_type,mpi_library,record)"
    "workloads(run_id,position,title,unit,printed_unit,printed_scale)";

// What a database says of itself; read within the caller's transaction.
struct Identity {
  std::int64_t application_id = 0, version = 0, tables = 0;
  bool history_tables = false;  // those of this schema, and no other of its names
};

Identity identity(sqlite3* db, const std::string& path) {
  Identity id;
  id.application_id = single_integer(db, "PRAGMA application_id", path);
  id.version = single_integer(db, "PRAGMA user_version", path);
  id.tables = single_integer(db, "SELECT count(*) FROM sqlite_schema", path);
  Statement columns(db,
                    "SELECT m.name, c.name FROM sqlite_schema AS m, pragma_table_info(m.name) AS c "
                    "WHERE m.type = 'table' AND m.name IN ('runs', 'workloads', 'figures') "
                    "ORDER BY m.name, c.cid",
                    path);
  std::string shape, table;
  while (columns.step()) {
    if (columns.text(0) != table) {
      if (!table.empty()) shape += ")";
      table = columns.text(0);
      shape += table + "(";
    } else {
      shape += ",";
    }
    shape += columns.text(1);
  }
  if (!table.empty()) shape += ")";
  id.history_tables = shape == history_columns;
  return id;
}

bool empty(const Identity& id) {
  return id.application_id == 0 && id.version == 0 && id.tables == 0;
}

// Refuses a database that is not a history of a schema this benchreport knows: by its
// application_id, or without one (an earlier benchreport's) by its tables and columns, whatever
// its user_version says.
void judge(const Identity& id, const std::string& path, bool for_writing) {
  if (empty(id)) {
    if (!for_writing)
      throw InputError(path + ": no history there yet; benchreport record makes one");
    return;
  }
  const bool ours = id.application_id == history_application_id ||
                    (id.application_id == 0 && id.history_tables && id.version == 1);
  if (!ours)
    throw InputError(path +
                     ": an SQLite database that is not a benchreport history; left as it is");
  if (id.version > history_schema_version)
    throw InputError(path + ": history schema " + std::to_string(id.version) +
                     " is newer than this benchreport's " + std::to_string(history_schema_version) +
                     "; use a newer benchreport");
  if (id.version < 1 || !id.history_tables)
    throw InputError("damaged history database " + path +
                     ": its tables are not those of its schema; left as it is");
}

// That the database is whole, is a history (or empty, to be one), and of a schema this
// benchreport knows.
void check_contents(sqlite3* db, const std::string& path, bool for_writing) {
  {
    Statement check(db, "PRAGMA quick_check", path);
    while (check.step())
      if (check.text(0) != "ok")
        throw InputError("damaged history database " + path + ": " + check.text(0) +
                         "; left as it is");
  }
  // Read in one transaction: another writer may be making the schema.
  Transaction read(db, path);
  const Identity id = identity(db, path);
  read.commit();
  judge(id, path, for_writing);
}

// The schema, made once even when several writers start on an empty file together; judged again
// within the write, so that nothing is written into a database another program made meanwhile.
void create_schema(sqlite3* db, const std::string& path) {
  Transaction write(db, path, "BEGIN IMMEDIATE");
  const Identity id = identity(db, path);
  judge(id, path, true);
  if (empty(id)) {
    execute(db, schema, path);
    execute(db, ("PRAGMA user_version = " + std::to_string(history_schema_version)).c_str(), path);
    execute(db, ("PRAGMA application_id = " + std::to_string(history_application_id)).c_str(),
            path);
  }
  write.commit();
}

std::string optional_text(const std::optional<std::string>& s) { return s.value_or(""); }

// A stored start's instant: from its own offset, else from a zone that fixes one; a local time of
// an unknown offset is never taken for UTC.
std::optional<std::int64_t> instant_of(const std::string& start,
                                       const std::optional<std::string>& zone) {
  if (start.size() > 19) return known_utc_seconds(start);
  return zone ? known_utc_seconds(start, *zone) : std::nullopt;
}

// A path as an SQLite URI, which names its file by percent-escapes.
std::string uri_of(const std::string& path, const char* query) {
  std::string uri = path.starts_with("/") ? "file://" : "file:";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      uri += escaped;
    }
  }
  return uri + query;
}

std::optional<double> value_of(const Figure& f) { return f.value; }
std::optional<double> value_of(const std::optional<Figure>& f) {
  return f ? value_of(*f) : std::nullopt;
}

void insert_figure(Statement& s, std::int64_t run, std::int64_t workload, const char* phase,
                   std::optional<std::int64_t> rank, const std::optional<std::string>& host,
                   std::optional<double> seconds, std::optional<double> rate,
                   std::optional<double> mib) {
  s.bind(1, run).bind(2, workload).bind(3, std::string(phase)).bind(4, rank).bind(5, host);
  s.bind(6, seconds).bind(7, rate).bind(8, mib);
  s.step();
  s.reset();
}

void insert_phase(Statement& s, std::int64_t run, std::int64_t workload, const char* phase,
                  std::int64_t rank, const std::optional<std::string>& host,
                  const PhaseFigures& p) {
  insert_figure(s, run, workload, phase, rank, host, value_of(p.seconds), value_of(p.rate),
                value_of(p.mib_per_second));
}

void insert_workloads(sqlite3* db, const std::string& path, std::int64_t run,
                      const ResultFile& file, const std::optional<std::string>& rank0_host) {
  Statement w(db,
              "INSERT INTO workloads (run_id, position, title, unit, printed_unit, printed_scale) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              path);
  Statement f(db,
              "INSERT INTO figures (run_id, workload, phase, rank, host, seconds, rate, "
              "mib_per_second) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              path);
  for (std::size_t i = 0; i < file.workloads.size(); ++i) {
    const WorkloadFigures& wl = file.workloads[i];
    const auto at = std::int64_t(i);
    w.bind(1, run).bind(2, at).bind(3, wl.title).bind(4, wl.unit).bind(5, wl.printed_unit);
    w.bind(6, std::optional<double>(wl.printed_scale));
    w.step();
    w.reset();
    if (wl.single_phase) insert_phase(f, run, at, "single phase", 0, rank0_host, *wl.single_phase);
    for (const WorkerFigures& worker : wl.workers)
      insert_phase(f, run, at, "worker", worker.rank, worker.host, worker.figures);
    const std::optional<std::int64_t> no_rank;
    const std::optional<std::string> no_host;
    if (wl.overall)
      insert_figure(f, run, at, "overall", no_rank, no_host, {}, wl.overall->value,
                    value_of(wl.overall_mib_per_second));
    if (wl.improvement)
      insert_figure(f, run, at, "improvement", no_rank, no_host, {}, wl.improvement->value, {});
    if (wl.mean)
      insert_figure(f, run, at, "mean", no_rank, no_host, {}, wl.mean->value,
                    value_of(wl.mean_mib_per_second));
  }
}

// Rank 0's host, none when neither the record nor the file name tells it.
std::optional<std::string> rank0_host(const ResultFile& file) {
  std::string host = rank_0_host(file);
  return host.empty() ? std::nullopt : std::optional(std::move(host));
}

std::int64_t insert_run(sqlite3* db, const std::string& path, const ResultFile& file,
                        const std::string& sha) {
  Statement s(db,
              "INSERT INTO runs (sha256, program, version, ranks, start_time, start_utc, zone, "
              "host, file_name, console_copy, compiler, kernel_flags, build_type, mpi_library, "
              "record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              path);
  const RunRecord* r = file.record ? &*file.record : nullptr;
  const std::string start = r ? r->start_time : optional_text(file.start_time);
  const std::optional<std::string> zone = r ? std::optional(r->zone) : file.zone;
  s.bind(1, sha).bind(2, file.program).bind(3, file.version).bind(4, std::int64_t(file.ranks));
  s.bind(5, start).bind(6, instant_of(start, zone)).bind(7, zone).bind(8, rank0_host(file));
  s.bind(9, std::filesystem::path(file.path).filename().string());
  s.bind(10, std::int64_t(file.copy == Copy::console));
  const auto field = [r](std::string RunRecord::*f) {
    return r ? std::optional<std::string>(r->*f) : std::nullopt;
  };
  s.bind(11, field(&RunRecord::compiler)).bind(12, field(&RunRecord::kernel_flags));
  s.bind(13, field(&RunRecord::build_type)).bind(14, field(&RunRecord::mpi_library));
  s.bind(15, field(&RunRecord::document));
  s.step();
  return sqlite3_last_insert_rowid(db);
}

}  // namespace

std::string history_path(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* db = std::getenv("BENCHREPORT_DB"); db && *db) return db;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/kelvary/history.sqlite";
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw InputError("no HOME to find the history in; give --db FILE");
  return std::string(home) + "/.local/share/kelvary/history.sqlite";
}

HistoryLocation history_location(const std::string& given) {
  const char* db = std::getenv("BENCHREPORT_DB");
  return {.path = history_path(given), .default_place = given.empty() && !(db && *db)};
}

namespace {

sqlite3* open_database(const std::string& name, int flags, const std::string& path) {
  sqlite3* db = nullptr;
  if (const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr); rc != SQLITE_OK) {
    // Closed before the throw; the message is taken first.
    const std::string said = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if ((rc & 0xff) == SQLITE_CANTOPEN)
      throw InputError(path + ": the history cannot be opened or made there: " + said);
    refuse(nullptr, rc, path + " (" + said + ")");
  }
  sqlite3_busy_timeout(db, busy_milliseconds);
  return db;
}

// Whether a reader can read the database as it is: in WAL mode it needs the -shm file beside it,
// which it cannot make in a directory it cannot write.
bool readable(sqlite3* db) {
  const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  return (rc & 0xff) != SQLITE_CANTOPEN && (rc & 0xff) != SQLITE_READONLY;
}

}  // namespace

HistoryStore::HistoryStore(const std::string& path, bool for_writing, bool make_directory)
    : path_(path) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && !for_writing)
    throw InputError(path + ": no history there; benchreport record makes one");
  if (exists && !S_ISREG(st.st_mode)) throw InputError(path + ": not a regular file");
  if (exists && st.st_size > 0) check_header(path);
  if (!exists) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    std::error_code error;
    if (make_directory) std::filesystem::create_directories(parent, error);
    if (error) throw InputError(parent.string() + ": " + error.message());
    // A mistyped --db makes no directories.
    if (!std::filesystem::is_directory(parent, error))
      throw InputError(path + ": no directory " + parent.string() +
                       " to make the history in; record makes only the default one's");
  }
  try {
    if (for_writing) {
      db_ = open_database(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
    } else {
      db_ = open_database(uri_of(path, "?mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, path);
      // A history in a directory this reader cannot write (a site's shared one) is read as a
      // file no one changes: SQLite then needs no -shm file, and takes no locks.
      if (!readable(db_)) {
        sqlite3_close(db_);
        db_ = nullptr;
        db_ = open_database(uri_of(path, "?mode=ro&immutable=1"),
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, path);
      }
    }
    // Off by default in SQLite; a figure without its workload, or a workload without its run,
    // is then refused rather than kept.
    execute(db_, "PRAGMA foreign_keys = ON", path);
    check_contents(db_, path, for_writing);
    if (for_writing) {
      // SQLite opens a file it may not write for reading only, and says so only at the write.
      if (sqlite3_db_readonly(db_, "main") == 1)
        throw InputError(path +
                         ": the history is read-only; it can be read, but runs cannot be "
                         "recorded into it");
      use_write_ahead_log(db_, path);
      create_schema(db_, path);
    }
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

HistoryStore::~HistoryStore() { sqlite3_close(db_); }

namespace {

Figure figure(double value) { return Figure{.value = value, .printed = "", .line = 0}; }

std::optional<Figure> optional_figure(const Statement& s, int c) {
  return s.is_null(c) ? std::nullopt : std::optional(figure(s.real(c)));
}

// One figure row (phase, rank, host, seconds, rate, mib_per_second from column 2) into its
// workload.
void add_figure(WorkloadFigures& w, const Statement& s) {
  const std::string phase = s.text(2);
  const PhaseFigures p{.seconds = figure(s.real(5)),
                       .rate = figure(s.real(6)),
                       .mib_per_second = optional_figure(s, 7)};
  if (phase == "single phase") w.single_phase = p;
  if (phase == "worker")
    w.workers.push_back({.rank = int(s.integer(3)), .host = s.text(4), .figures = p});
  if (phase == "overall") {
    w.overall = p.rate;
    w.overall_mib_per_second = p.mib_per_second;
  }
  if (phase == "improvement") w.improvement = p.rate;
  if (phase == "mean") {
    w.mean = p.rate;
    w.mean_mib_per_second = p.mib_per_second;
  }
}

}  // namespace

namespace {

// The runs whose id is above `after`, with their figures, in the order of recording; within the
// caller's transaction, so that no run is read without its workloads.
std::vector<StoredRun> stored_runs_after(sqlite3* db, const std::string& path, std::int64_t after) {
  std::vector<StoredRun> runs;
  std::map<std::int64_t, std::size_t> at;
  Statement r(db,
              "SELECT id, sha256, program, version, ranks, start_time, start_utc, zone, host, "
              "file_name, console_copy, record FROM runs WHERE id > ? ORDER BY id",
              path);
  r.bind(1, after);
  while (r.step()) {
    StoredRun run{.id = r.integer(0),
                  .sha256 = r.text(1),
                  .start_time = r.text(5),
                  .start_utc = std::nullopt,
                  .file = {}};
    run.file.program = r.text(2);
    run.file.version = r.text(3);
    run.file.ranks = int(r.integer(4));
    if (!r.is_null(7)) run.file.zone = r.text(7);
    // From the start as stored, not start_utc: an earlier benchreport took a start without its
    // offset for UTC.
    run.start_utc = instant_of(run.start_time, run.file.zone);
    if (!r.is_null(8)) run.file.host = r.text(8);
    run.file.path = r.text(9);
    run.file.copy = r.integer(10) ? Copy::console : Copy::result_file;
    run.file.sha256 = run.sha256;
    // Local time, as a file name gives it, so that the run's identity is its file's; the
    // offset stays in start_time.
    if (!run.start_time.empty()) run.file.start_time = run.start_time.substr(0, 19);
    // What built the run and the work it did, which its group is of.
    if (!r.is_null(11)) run.file.record = parse_run_record(path, r.text(11));
    at[run.id] = runs.size();
    runs.push_back(std::move(run));
  }
  Statement w(db,
              "SELECT run_id, title, unit, printed_unit, printed_scale FROM workloads "
              "WHERE run_id > ? ORDER BY run_id, position",
              path);
  w.bind(1, after);
  while (w.step())
    runs[at.at(w.integer(0))].file.workloads.push_back({.title = w.text(1),
                                                        .unit = w.text(2),
                                                        .printed_unit = w.text(3),
                                                        .printed_scale = w.real(4),
                                                        .single_phase = {},
                                                        .workers = {},
                                                        .overall = {},
                                                        .overall_mib_per_second = {},
                                                        .improvement = {},
                                                        .mean = {},
                                                        .mean_mib_per_second = {}});
  Statement f(db,
              "SELECT run_id, workload, phase, rank, host, seconds, rate, mib_per_second "
              "FROM figures WHERE run_id > ? ORDER BY run_id, workload, rowid",
              path);
  f.bind(1, after);
  while (f.step())
    add_figure(runs[at.at(f.integer(0))].file.workloads.at(std::size_t(f.integer(1))), f);
  return runs;
}

}  // namespace

std::vector<StoredRun> HistoryStore::runs() const {
  Transaction read(db_, path_);
  std::vector<StoredRun> runs = stored_runs_after(db_, path_, 0);
  read.commit();
  // nullopt is below every instant: a run that cannot be placed in time is never put among those
  // that can.
  std::stable_sort(runs.begin(), runs.end(), [](const StoredRun& a, const StoredRun& b) {
    return std::tie(a.start_utc, a.id) < std::tie(b.start_utc, b.id);
  });
  return runs;
}

void HistoryStore::learn_new_runs() {
  for (const StoredRun& run : stored_runs_after(db_, path_, known_up_to_)) {
    known_.push_back(
        {.identity = identity_of(run.file), .file = run.file.path, .start = run.start_time});
    known_by_figures_[known_.back().identity.figures].push_back(known_.size() - 1);
    known_up_to_ = std::max(known_up_to_, run.id);
  }
}

Recorded HistoryStore::match(const ResultFile& file) {
  Statement same(db_, "SELECT file_name, start_time FROM runs WHERE sha256 = ?", path_);
  same.bind(1, file.sha256);
  if (same.step())
    return {.what = Recorded::same_content,
            .stored_as = same.text(0),
            .stored_start = same.text(1),
            .disagreement = ""};
  learn_new_runs();
  const RunIdentity id = identity_of(file);
  Recorded found;
  const auto same_figures = known_by_figures_.find(id.figures);
  if (same_figures == known_by_figures_.end()) return found;
  for (const std::size_t at : same_figures->second) {
    const Known& k = known_[at];
    if (k.identity.program != id.program || k.identity.ranks != id.ranks) continue;
    const CopyMatch m = match_copies(id, k.identity);
    if (m == CopyMatch::same_run)
      return {.what = Recorded::same_run,
              .stored_as = k.file,
              .stored_start = k.start,
              .disagreement = ""};
    // A copy of it further on outweighs a contradiction: the run is stored.
    if (m == CopyMatch::contradicting && found.what == Recorded::stored)
      found = {.what = Recorded::contradicting,
               .stored_as = k.file,
               .stored_start = k.start,
               .disagreement = disagreement(id, k.identity)};
  }
  return found;
}

Recorded HistoryStore::check(const ResultFile& file) {
  Transaction read(db_, path_);
  const Recorded r = match(file);
  read.commit();
  return r;
}

Recorded HistoryStore::record(const ResultFile& file) {
  // Without its digest every run would look like the first one stored.
  if (file.sha256.empty()) throw std::invalid_argument("record: a run read without its digest");
  Transaction write(db_, path_, "BEGIN IMMEDIATE");
  const Recorded r = match(file);
  if (r.what == Recorded::stored) {
    insert_workloads(db_, path_, insert_run(db_, path_, file, file.sha256), file, rank0_host(file));
    // A history an earlier benchreport made says what it is from its next write on.
    if (single_integer(db_, "PRAGMA application_id", path_) == 0)
      execute(db_, ("PRAGMA application_id = " + std::to_string(history_application_id)).c_str(),
              path_);
  }
  write.commit();
  return r;
}

std::size_t keep_one_copy_each(std::vector<StoredRun>& runs) {
  // Copies of one run have the same figures: only runs in one bucket need comparing.
  std::map<std::tuple<std::string, int, std::string>, std::vector<std::size_t>> buckets;
  std::vector<RunIdentity> ids;
  ids.reserve(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ids.push_back(identity_of(runs[i].file));
    buckets[{ids[i].program, ids[i].ranks, ids[i].figures}].push_back(i);
  }
  std::vector<bool> passed_over(runs.size(), false);
  std::size_t passed = 0;
  for (auto& [key, bucket] : buckets) {
    if (bucket.size() < 2) continue;
    const auto better = [&](std::size_t a, std::size_t b) {
      const auto rank = [&](std::size_t i) {
        return std::tuple(copy_rank(runs[i].file), ids[i].start.has_value(), -runs[i].id);
      };
      return rank(a) > rank(b);
    };
    std::sort(bucket.begin(), bucket.end(), better);
    std::vector<std::size_t> kept;
    for (const std::size_t i : bucket) {
      const bool copy = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) {
        return match_copies(ids[i], ids[k]) == CopyMatch::same_run;
      });
      if (copy) {
        passed_over[i] = true;
        ++passed;
      } else {
        kept.push_back(i);
      }
    }
  }
  std::size_t to = 0;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!passed_over[i]) {
      if (to != i) runs[to] = std::move(runs[i]);
      ++to;
    }
  runs.erase(runs.begin() + std::ptrdiff_t(to), runs.end());
  return passed;
}

}  // namespace benchreport
