// The history of runs in an SQLite database: each faithful result file once, with its record's
// set-up and every figure. Several processes may record into one database at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"

struct sqlite3;

namespace benchreport {

// The schema this benchreport writes and reads, as PRAGMA user_version holds it.
inline constexpr int history_schema_version = 1;

// The database that `given` names (--db), else BENCHREPORT_DB, else
// $XDG_DATA_HOME/kelvary/history.sqlite, else ~/.local/share/kelvary/history.sqlite.
std::string history_path(const std::string& given);

// A run as the history holds it: its figures as a ResultFile (values only, none printed), its
// start as recorded and in seconds since the epoch when its offset is known.
struct StoredRun {
  std::int64_t id = 0;  // in the order of recording
  std::string sha256;
  std::string start_time;                 // "2026-12-22T02:17:47+00:00", or "" when unknown
  std::optional<std::int64_t> start_utc;  // seconds since 1970 UTC
  ResultFile file;  // path: the file's name as recorded; record: its record as stored, if any
};

// One open database. Opening checks it before anything is written: a file that is not SQLite,
// is damaged, is SQLite but not a history, or holds a newer schema throws InputError and is left
// as it was.
class HistoryStore {
 public:
  // for_writing: the file and its directory are created when missing, the schema when empty.
  // Otherwise a missing database throws InputError.
  HistoryStore(const std::string& path, bool for_writing);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Stores the run in one transaction, unless a run of the same content is there; whether it
  // was stored.
  bool record(const ResultFile& file, const std::string& content_sha256);
  // Every run, in time order (unknown starts first), then in the order of recording.
  std::vector<StoredRun> runs() const;

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace benchreport
