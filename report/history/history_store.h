// The history of runs in an SQLite database: each faithful result file once, with its record's
// set-up and every figure. Several processes may record into one database at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "result_file.h"
#include "run_identity.h"

struct sqlite3;

namespace benchreport {

// The schema this benchreport writes and reads, as PRAGMA user_version holds it.
inline constexpr int history_schema_version = 1;
// What PRAGMA application_id holds in a history ("KLVH"); one an earlier benchreport made holds 0
// until a run is next recorded into it.
inline constexpr std::int32_t history_application_id = 0x4b4c5648;

// The database that `given` names (--db), else BENCHREPORT_DB, else
// $XDG_DATA_HOME/kelvary/history.sqlite, else ~/.local/share/kelvary/history.sqlite.
std::string history_path(const std::string& given);

// The same, and whether it is the default place, the only one whose directory record makes.
struct HistoryLocation {
  std::string path;
  bool default_place = false;
};
HistoryLocation history_location(const std::string& given);

// A run as the history holds it: its figures as a ResultFile (values only, none printed), its
// start as recorded and in seconds since the epoch when its offset is known.
struct StoredRun {
  std::int64_t id = 0;  // in the order of recording
  std::string sha256;
  std::string start_time;                 // "2026-12-22T02:17:47+00:00", or "" when unknown
  std::optional<std::int64_t> start_utc;  // seconds since 1970 UTC; none without a known offset
  ResultFile file;  // path: the file's name as recorded; record: its record as stored, if any
};

// What the history made of a run given to record.
struct Recorded {
  enum What { stored, same_content, same_run, contradicting } what = stored;
  std::string stored_as;     // same_run, contradicting: the stored copy's file name
  std::string stored_start;  // and its start as recorded ("" when unknown)
  std::string disagreement;  // contradicting: "the figures", "the start and the figures", ...
};

// One open database. Opening checks it before anything is written: a file that is not SQLite,
// is damaged, is SQLite but not a history, or holds a newer schema throws InputError and is left
// as it was. So does every later SQLite failure (locked, read-only, damaged), in our words.
class HistoryStore {
 public:
  // for_writing: the file is created when missing (and its directory with make_directory), the
  // schema when empty; a read-only history throws InputError. Otherwise a missing database
  // throws InputError, and one that cannot be written, or in a directory that cannot be, is read.
  HistoryStore(const std::string& path, bool for_writing, bool make_directory = false);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Stores the run in one transaction, unless the history holds it already: a run of the same
  // content (file.sha256), or another copy of it (run_identity.h's same_run); or a stored run
  // contradicts it. What it did, with the stored run it met.
  Recorded record(const ResultFile& file);
  // What record would do now, in one read of the history, storing nothing.
  Recorded check(const ResultFile& file);
  // Every run, read in one transaction: first those whose instant is unknown (no start, or one
  // without its offset) in the order of recording, then the others in time order.
  std::vector<StoredRun> runs() const;

 private:
  struct Known {
    RunIdentity identity;
    std::string file, start;
  };
  // The runs stored since the last call, into known_; within the caller's transaction.
  void learn_new_runs();
  Recorded match(const ResultFile& file);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::vector<Known> known_;  // every stored run's identity, by id
  // Where each figures text stands in known_: only copies with the same figures are one run.
  std::unordered_map<std::string, std::vector<std::size_t>> known_by_figures_;
  std::int64_t known_up_to_ = 0;
};

// Leaves each run once where the history holds several copies of it (recorded by an earlier
// benchreport, which knew a run only by its bytes): of copies that are one run it keeps a result
// file over a console copy, a known start over none, else the first recorded. How many copies it
// passed over.
std::size_t keep_one_copy_each(std::vector<StoredRun>& runs);

}  // namespace benchreport
