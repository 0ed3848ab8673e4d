// benchreport record and history: the runs kept in SQLite once each, safe with two writers at
// once, a database that is damaged, foreign or newer left untouched; the history's model, its
// filters, its JSON, and the changes it names.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "history.h"
#include "history_store.h"
#include "html_text.h"
#include "result_parser.h"
#include "sha256.h"
#include "start_time.h"
#include "support/built_paths.h"
#include "support/report_files.h"

using namespace benchreport;
using namespace test_support;

namespace {

// FIPS 180-4's examples (NIST's SHA-256 test vectors), and the empty message.
TEST(Sha256, KnownDigests) {
  const struct {
    std::string message, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 448 bits: the padding takes a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A failure shows the message's length only, because the longest message has a million
  // characters.
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.message), c.digest) << c.message.size();
}

TEST(HistoryTimes, StartsAreReadWithTheirOffsets) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 2;
  t.tm_min = 17;
  t.tm_sec = 47;
  const std::int64_t expected = timegm(&t);
  for (const char* text : {"2026-12-22T02:17:47+00:00", "2026-12-22T03:17:47+01:00",
                           "2026-12-21T21:47:47-04:30", "2026-12-22T02:17:47Z"})
    EXPECT_EQ(utc_seconds(text), expected) << text;
  for (const char* text : {"", "2026-12-22", "2026-13-01T00:00:00", "2026-12-22T02:17:47+1",
                           "yesterday", "2026-12-22T02:17:47 UTC", "2026-02-30T00:00:00Z"})
    EXPECT_EQ(utc_seconds(text), std::nullopt) << text;
  // A start is placed in time only where its offset is known: a local time alone, or a zone
  // such as CET that fixes none, is never taken for UTC.
  const struct {
    const char *local, *zone;
    std::optional<std::int64_t> instant;
  } zoned[] = {{"2026-12-22T02:17:47", "UTC", expected},
               {"2026-12-22T03:17:47", "+01:00", expected},
               {"2026-12-22T02:17:47", "", std::nullopt},
               {"2026-12-22T03:17:47", "CET", std::nullopt}};
  for (const auto& z : zoned) {
    EXPECT_EQ(known_utc_seconds(z.local, z.zone), z.instant) << z.local << " " << z.zone;
    EXPECT_EQ(known_utc_seconds(std::string(z.local) + z.zone), z.instant) << z.local << z.zone;
  }
  EXPECT_EQ(since_seconds("2026-12-22"), expected - (2 * 3600 + 17 * 60 + 47));
  EXPECT_EQ(since_seconds("22.12.2026"), std::nullopt);
}

// The start of run i: a day apart, from 1 December 2026.
std::string start_of(int i) {
  // i counts hours: run 5 starts at 05:00 on 1 December and run 24 at 00:00 on the 2nd. A higher
  // number is therefore a later start, which the tests of time order rely on.
  char text[48];
  std::snprintf(text, sizeof text, "2026-12-%02dT%02d:00:00+00:00", 1 + i / 24, i % 24);
  return text;
}

// A membench run of 3 ranks on node0..node2 at `level` times its rates, rank 2 at 0.8 of rank
// 1, with a little noise (about 0.5 %) of its own so that no two runs' files are alike.
RunFiles membench_run(int i, double level, int ranks = 3) {
  // The seed comes from the rank count and the run number, so the same arguments give the same
  // files each time: run 5 has seed 3005 with 3 ranks and 2005 with 2.
  std::mt19937 random(static_cast<unsigned>(1000 * ranks + i));
  std::normal_distribution<double> noise(1, 0.005);
  // Drawn once per run and applied to every rate in it. The noise changes the run's level but
  // cancels in ratios between its ranks, which lets the tests compare relative rates to within
  // 1e-9.
  const double n = noise(random);
  RunSetUp set_up;
  set_up.start = start_of(i);
  return membench_run_files(
      ranks,
      [=](int workload, int rank) {
        // At level 1 and before noise, workload 1 gives 200 for rank 1 and 160 for rank 2, so the
        // median worker is at 180, or 0.9 of rank 1.
        return 100.0 * (workload + 1) * level * n * (rank == 2 ? 0.8 : 1);
      },
      set_up);
}

// The runs at these levels, written as run0.txt, ... with their records; the .txt names.
std::vector<std::string> write_levels(const TempDir& dir, const std::vector<double>& levels,
                                      const std::string& prefix = "run") {
  std::vector<RunFiles> runs;
  // A level's position is also its run number, so the runs start in the order of the levels.
  for (std::size_t i = 0; i < levels.size(); ++i) runs.push_back(membench_run(int(i), levels[i]));
  return write_runs_with_records(dir, prefix, runs);
}

// 12 runs at one level and 8 at `after` times it.
std::vector<double> step(double after) {
  std::vector<double> levels(12, 1.0);
  // resize fills only the elements it adds, so the first 12 stay at 1.0 and the last 8 take the
  // new level.
  levels.resize(20, after);
  return levels;
}

std::string bytes_of(const std::string& path) { return read_file(path); }

// One run as record reads it: with the digest of its bytes.
ResultFile read_to_record(const std::string& path) {
  return std::move(read_runs({{path}}, false, true).sides.front().front());
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search goes on one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Record : public ::testing::Test {
 protected:
  // The command runs in the test's directory, so the bare file names from write_levels can be
  // passed as they are.
  JobResult benchreport(std::vector<std::string> args) { return run_benchreport(args, dir.path()); }
  // The store is opened anew at each call, so a test sees what reached the database and not what a
  // writer held in memory.
  std::vector<StoredRun> stored() const { return HistoryStore(db, false).runs(); }

  // Has to be declared before db, whose initial value is built from this directory's path.
  // GoogleTest makes a new fixture for each test, so each one begins without a database.
  TempDir dir;
  const std::string db = dir.path() + "/history.sqlite";
};

TEST_F(Record, KeepsEveryFigureAsTheReaderReadsIt) {
  write(dir.path() + "/" + fixture_name, fixture_text());
  write(dir.path() + "/" + record_name(fixture_name), fixture_record());
  const ResultFile read = read_to_record(dir.path() + "/" + fixture_name);
  {
    HistoryStore store(db, true);
    EXPECT_EQ(read.sha256, sha256_hex(fixture_text()));
    EXPECT_EQ(store.record(read).what, Recorded::stored);
    EXPECT_EQ(store.record(read).what, Recorded::same_content);
  }
  const std::vector<StoredRun> runs = stored();
  ASSERT_EQ(runs.size(), 1u);
  const ResultFile& f = runs[0].file;
  EXPECT_EQ(runs[0].start_time, read.record->start_time);
  EXPECT_EQ(runs[0].start_utc, utc_seconds(read.record->start_time));
  EXPECT_EQ(f.path, fixture_name);
  EXPECT_EQ(std::tie(f.program, f.version, f.ranks, f.host),
            std::tie(read.program, read.version, read.ranks, read.record->ranks[0].host));
  ASSERT_EQ(f.workloads.size(), read.workloads.size());
  for (std::size_t w = 0; w < f.workloads.size(); ++w) {
    const WorkloadFigures &got = f.workloads[w], &want = read.workloads[w];
    EXPECT_EQ(std::tie(got.title, got.unit, got.printed_unit, got.printed_scale),
              std::tie(want.title, want.unit, want.printed_unit, want.printed_scale));
    EXPECT_EQ(got.single_phase->rate.value, want.single_phase->rate.value);
    EXPECT_EQ(got.single_phase->seconds.value, want.single_phase->seconds.value);
    ASSERT_EQ(got.workers.size(), want.workers.size());
    for (std::size_t k = 0; k < got.workers.size(); ++k) {
      EXPECT_EQ(got.workers[k].rank, want.workers[k].rank);
      EXPECT_EQ(got.workers[k].host, want.workers[k].host);
      EXPECT_EQ(got.workers[k].figures.rate.value, want.workers[k].figures.rate.value);
      EXPECT_EQ(got.workers[k].figures.mib_per_second.has_value(),
                want.workers[k].figures.mib_per_second.has_value());
    }
    EXPECT_EQ(got.overall->value, want.overall->value);
    EXPECT_EQ(got.mean->value, want.mean->value);
    EXPECT_EQ(got.improvement->value, want.improvement->value);
  }
}

TEST_F(Record, TheSameContentTwiceIsKeptOnceAndSaidSo) {
  const std::vector<std::string> first = write_levels(dir, {1, 1, 1});
  JobResult job = benchreport({"record", "--db", db, first[0], first[1]});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  EXPECT_EQ(job.err, "");
  // The same content under another name is the same run.
  std::filesystem::copy_file(dir.path() + "/" + first[0], dir.path() + "/copy.txt");
  job = benchreport({"record", "--db", db, first[0], "copy.txt", first[2]});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  expect_holds(job.err, {"recorded already", first[0], "1 run came in more than one copy"});
  EXPECT_EQ(job.err.find(first[2]), std::string::npos) << job.err;
  EXPECT_EQ(stored().size(), 3u);
  // Nothing new: not a byte of the database changes.
  const std::string before = bytes_of(db);
  ASSERT_EQ(benchreport({"record", "--db", db, first[1]}).exit_status, 0);
  EXPECT_TRUE(bytes_of(db) == before);
}

TEST_F(Record, AFileThatIsNotFaithfulIsRefusedAndNothingIsKept) {
  const std::vector<std::string> runs = write_levels(dir, {1, 1});
  // One changed count in an otherwise good file is enough to have it refused.
  write(dir.path() + "/bad.txt", replaced(fixture_text(), "Thread(s): 3", "Thread(s): 4"));
  // The bad file stands between two good ones, so the test also shows that the good run before it
  // is not kept. The missing database below proves that none was even created.
  const JobResult job = benchreport({"record", "--db", db, runs[0], "bad.txt", runs[1]});
  EXPECT_EQ(job.exit_status, 2) << job.err;
  expect_holds(job.err, {"bad.txt"});
  EXPECT_FALSE(std::filesystem::exists(db));
  // A lone "-" in place of a file name is refused as well.
  EXPECT_EQ(benchreport({"record", "--db", db, "-"}).exit_status, 2);
}

void sql(const std::string& db, const char* statements);

// The database has the schema's version and its application id, and writes through a
// write-ahead log.
TEST_F(Record, TheDatabaseSaysItsSchemaAndUsesAWriteAheadLog) {
  ASSERT_EQ(benchreport({"record", "--db", db, write_levels(dir, {1})[0]}).exit_status, 0);
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const auto pragma = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    std::string v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return v;
  };
  EXPECT_EQ(pragma("PRAGMA user_version"), std::to_string(history_schema_version));
  EXPECT_EQ(pragma("PRAGMA application_id"), std::to_string(history_application_id));
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  sqlite3_close(handle);

  // A history an earlier benchreport made has no application id: it is known by its tables, read,
  // and given the id when a run is next stored.
  sql(db, "PRAGMA application_id = 0");
  ASSERT_EQ(benchreport({"history", "--db", db}).exit_status, 0);
  const JobResult job = benchreport({"record", "--db", db, write_levels(dir, {1, 1.2})[1]});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(pragma("PRAGMA application_id"), std::to_string(history_application_id));
  sqlite3_close(handle);
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Record, TheDatabaseIsFoundAsItsOptionAndEnvironmentSay) {
  const std::string run = dir.path() + "/" + write_levels(dir, {1})[0];
  const std::string home = "HOME=" + dir.path() + "/home";
  const struct {
    const char* name;
    std::vector<std::string> env, args;  // env: the environment as env(1) sets it
    std::string expected;                // under the test's directory
    const char* refused = nullptr;       // what the refusal says; expected is then not made
  } cases[] = {
      // An empty path is no file, not the default; only the default's directory is made.
      {"empty option",
       {"BENCHREPORT_DB=env-empty.sqlite"},
       {"--db", ""},
       "env-empty.sqlite",
       "--db: an empty path names no database"},
      {"missing directory", {}, {"--db", "no/such/h.sqlite"}, "no", "no directory no/such"},
      {"option over variable",
       {"BENCHREPORT_DB=env.sqlite"},
       {"--db", "given.sqlite"},
       "given.sqlite"},
      {"variable", {"BENCHREPORT_DB=env.sqlite", home}, {}, "env.sqlite"},
      {"XDG_DATA_HOME",
       {"-u", "BENCHREPORT_DB", "XDG_DATA_HOME=" + dir.path() + "/data", home},
       {},
       "data/kelvary/history.sqlite"},
      {"HOME",
       {"-u", "BENCHREPORT_DB", "-u", "XDG_DATA_HOME", home},
       {},
       "home/.local/share/kelvary/history.sqlite"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> command =
        concat(concat(concat({"/usr/bin/env"}, c.env), {built::benchreport, "record"}),
               concat(c.args, {run}));
    const JobResult job = run_job(command, {.working_directory = dir.path(), .env = {}});
    if (c.refused) {
      EXPECT_EQ(job.exit_status, 2) << c.name << ": " << job.err;
      expect_holds(job.err, {c.refused});
      EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + c.expected)) << c.name;
      continue;
    }
    EXPECT_EQ(job.exit_status, 0) << c.name << ": " << job.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/" + c.expected)) << c.name;
  }
  EXPECT_EQ(benchreport({"history", "--db", ""}).exit_status, 2);
}

// A golden run's result file and its console copy: two texts, one run.
struct GoldenCopies {
  std::string name, file, console;
};

GoldenCopies golden_copies() {
  const std::string goldens = KELVARY_SOURCE_DIR "/tests/goldens/membench-2-ranks.";
  std::string name = read_file(goldens + "name");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return {name, read_file(goldens + "file"), read_file(goldens + "console")};
}

// A run is stored once whichever of its copies comes first: the other is left out and named,
// with the stored copy it is.
TEST_F(Record, AnotherCopyOfAStoredRunIsLeftOut) {
  const GoldenCopies run = golden_copies();
  write(dir.path() + "/" + run.name, run.file);
  write(dir.path() + "/slurm-7.out", run.console);
  const struct {
    std::string first, second;
  } orders[] = {{run.name, "slurm-7.out"}, {"slurm-7.out", run.name}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.first);
    std::filesystem::remove(db);
    ASSERT_EQ(benchreport({"record", "--db", db, order.first}).exit_status, 0);
    const JobResult job = benchreport({"record", "--db", db, order.second});
    ASSERT_EQ(job.exit_status, 0) << job.err;
    expect_holds(job.err,
                 {"recorded already as \"" + shown_path(order.first) + "\" of 2026-12-22T00:40:00",
                  "left as it is: " + shown_path(order.second)});
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].file.path, order.first);
  }
  // Both in one command: the second is a copy of the first, just stored.
  std::filesystem::remove(db);
  const JobResult both = benchreport({"record", "--db", db, "slurm-7.out", run.name});
  EXPECT_EQ(both.exit_status, 0) << both.err;
  EXPECT_EQ(stored().size(), 1u);
}

// A file that claims a stored run (its start and host) with other figures is refused, and so is
// every file given with it: nothing is stored.
TEST_F(Record, AFileThatContradictsAStoredRunIsRefused) {
  const std::string stored_run = write_levels(dir, {1})[0];
  ASSERT_EQ(benchreport({"record", "--db", db, stored_run}).exit_status, 0);
  // The stored run's figures under another version: an edited copy.
  TempDir other;
  const std::string claim = other.path() + "/edited.txt";
  write(claim, replaced(membench_run(0, 1).text, "system 2022.02.17.\n", "system 2023.01.05.\n"));
  const std::string fresh = other.path() + "/" + write_levels(other, {1, 1}, "fresh")[1];
  const JobResult job = benchreport({"record", "--db", db, fresh, claim});
  EXPECT_EQ(job.exit_status, 2) << job.err;
  expect_holds(job.err, {claim, "the stored run \"" + stored_run + "\" of " + start_of(0),
                         "disagree in the version"});
  EXPECT_EQ(stored().size(), 1u);
}

// Copies of one run that an earlier benchreport stored (it knew a run by its bytes alone): the
// history and the page show the run once and say how many copies they passed over.
TEST_F(Record, CopiesStoredEarlierAreShownOnce) {
  const GoldenCopies run = golden_copies();
  write(dir.path() + "/" + run.name, run.file);
  ASSERT_EQ(benchreport({"record", "--db", db, run.name}).exit_status, 0);
  // Run 1 again, twice, as its console copy: what the earlier benchreport stored.
  for (int id : {2, 3})
    sql(db, ("INSERT INTO runs SELECT " + std::to_string(id) + ", 'copy" + std::to_string(id) +
             "', program, version, ranks, start_time, start_utc, zone, host, 'slurm-7.out', 1, "
             "compiler, kernel_flags, build_type, mpi_library, record FROM runs WHERE id = 1;"
             "INSERT INTO workloads SELECT " +
             std::to_string(id) +
             ", position, title, unit, printed_unit, printed_scale FROM workloads WHERE run_id = 1;"
             "INSERT INTO figures SELECT " +
             std::to_string(id) +
             ", workload, phase, rank, host, seconds, rate, mib_per_second FROM figures "
             "WHERE run_id = 1;")
                .c_str());
  ASSERT_EQ(stored().size(), 3u);
  JobResult job = benchreport({"history", "--db", db, "--json"});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  EXPECT_EQ(job.err,
            "benchreport: passed over 2 duplicate copies of stored runs; the history shows each "
            "run once\n");
  const nlohmann::json history = nlohmann::json::parse(job.out);
  for (const nlohmann::json& w : history["groups"][0]["workloads"]) {
    ASSERT_EQ(w["runs"].size(), 1u) << w["title"];
    EXPECT_EQ(w["runs"][0]["file"], run.name);  // the result file over its console copies
  }
  job = benchreport({"html", run.name, "--db", db, "-o", "page.html"});
  EXPECT_EQ(job.exit_status, 0) << job.err;
  expect_holds(job.err, {"passed over 2 duplicate copies"});
  // Recording the console copy now adds no fourth.
  write(dir.path() + "/slurm-7.out", run.console);
  ASSERT_EQ(benchreport({"record", "--db", db, "slurm-7.out"}).exit_status, 0);
  EXPECT_EQ(stored().size(), 3u);
}

// Two writers started together on one new database, each with its own runs and ten shared ones:
// both succeed, and every run is kept once.
TEST_F(Record, TwoWritersAtOnceBothSucceed) {
  std::vector<double> levels(70, 1.0);
  const std::vector<std::string> runs = write_levels(dir, levels);
  std::vector<std::string> a{built::benchreport, "record", "--db", db}, b = a;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i < 40) a.push_back(runs[i]);
    if (i >= 30) b.push_back(runs[i]);
  }
  const JobOptions options{.working_directory = dir.path(), .env = {}, .time_limit_seconds = 120};
  InteractiveJob first(a, options, false), second(b, options, false);
  const JobResult one = first.finish(), two = second.finish();
  EXPECT_EQ(one.exit_status, 0) << one.err;
  EXPECT_EQ(two.exit_status, 0) << two.err;
  const std::vector<StoredRun> kept = stored();
  EXPECT_EQ(kept.size(), runs.size());
  std::set<std::string> names;
  for (const StoredRun& r : kept) names.insert(r.file.path);
  EXPECT_EQ(names.size(), runs.size());
}

// Readers beside a writer: each history reads one snapshot of the runs, never a run whose
// workloads are not there yet. 20 readers at a time, each started again as it ends while the
// writer records, all succeed, in every round.
TEST_F(Record, ReadersBesideAWriterAlwaysSucceed) {
  const std::vector<std::string> runs = write_levels(dir, std::vector<double>(80, 1.0));
  const JobOptions options{.working_directory = dir.path(), .env = {}, .time_limit_seconds = 60};
  for (int round = 0; round < 3; ++round) {
    const std::string round_db = dir.path() + "/round" + std::to_string(round) + ".sqlite";
    ASSERT_EQ(benchreport({"record", "--db", round_db, runs[0]}).exit_status, 0);
    std::vector<std::string> writer{built::benchreport, "record", "--db", round_db};
    writer.insert(writer.end(), runs.begin() + 1, runs.end());
    const std::vector<std::string> reader{built::benchreport, "history", "--db", round_db,
                                          "--json"};
    InteractiveJob recording(writer, options, false);
    std::vector<std::unique_ptr<InteractiveJob>> readers;
    for (int i = 0; i < 20; ++i)
      readers.push_back(std::make_unique<InteractiveJob>(reader, options, false));
    std::size_t reads = 0, failed = 0;
    std::string first_failure;
    const auto finish = [&](std::unique_ptr<InteractiveJob>& job) {
      const JobResult read = job->finish();
      ++reads;
      if (read.exit_status != 0 && failed++ == 0) first_failure = read.err;
    };
    while (recording.running()) {
      for (auto& job : readers)
        if (!job->running()) {
          finish(job);
          job = std::make_unique<InteractiveJob>(reader, options, false);
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& job : readers) finish(job);
    const JobResult written = recording.finish();
    ASSERT_EQ(written.exit_status, 0) << written.err;
    EXPECT_EQ(failed, 0u) << "round " << round << ": " << failed << " of " << reads
                          << " reads failed, the first with: " << first_failure;
  }
}

// A database that cannot be a history of this benchreport: refused, exit status 2, every byte
// left as it was, by record and history alike.
struct Unusable {
  // name becomes part of the test's name, make puts the unusable database in place, and said is a
  // piece of the error message that both commands have to give.
  const char* name;
  std::function<void(const std::string& db, const TempDir& dir)> make;
  const char* said;
};

// GoogleTest's ASSERT macros need a function that returns void, and a failure leaves only this
// function, not the test that called it.
void sql(const std::string& db, const char* statements) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, statements, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
}

// A history of many runs, so that it has several pages; closed, so that it is all in the file.
void many_runs(const std::string& db, const TempDir& dir) {
  std::vector<std::string> command{built::benchreport, "record", "--db", db};
  for (const std::string& run : write_levels(dir, std::vector<double>(30, 1.0), "many"))
    command.push_back(run);
  ASSERT_EQ(run_job(command, {.working_directory = dir.path(), .env = {}}).exit_status, 0);
}

// Takes the directory and the helpers from Record and the kind of database from the parameter.
class RefusedDatabase : public Record, public ::testing::WithParamInterface<Unusable> {};

TEST_P(RefusedDatabase, IsLeftUntouched) {
  // The database is made first and its bytes are taken next, so the comparison at the end covers
  // both commands.
  GetParam().make(db, dir);
  const std::string before = bytes_of(db);
  // A run that no database here holds yet. With a known one, record would have nothing to add, and
  // unchanged bytes would prove little.
  const std::string run = write_levels(dir, {1.1}, "new")[0];
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"record", "--db", db, run}, {"history", "--db", db}}) {
    const JobResult job = benchreport(args);
    EXPECT_EQ(job.exit_status, 2) << args[0] << ": " << job.err;
    expect_holds(job.err, {GetParam().said});
    EXPECT_EQ(job.out, "");
  }
  EXPECT_TRUE(bytes_of(db) == before);
}

const Unusable unusable[] = {
    {"TextFile",
     [](const std::string& db, const TempDir&) { write(db, "runs: 3\nnot a database\n"); },
     "not an SQLite database"},
    {"TruncatedHistory",
     [](const std::string& db, const TempDir& dir) {
       many_runs(db, dir);
       // The first half still begins with SQLite's header, so the file passes for a database and
       // its damage has to be found in another way.
       std::filesystem::resize_file(db, std::filesystem::file_size(db) / 2);
     },
     "damaged"},
    {"RandomBytesAtPageTwo",
     [](const std::string& db, const TempDir& dir) {
       many_runs(db, dir);
       std::string bytes = bytes_of(db);
       // Makes sure that a second page exists and is not the last one, taking a page as 4096
       // bytes.
       ASSERT_GT(bytes.size(), 3 * 4096u);
       std::mt19937 random(7);
       // Overwrites bytes 4096 to 8191 and leaves the header on the first page as it was. The
       // fixed seed gives the same damage on every run.
       for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = char(random());
       write(db, bytes);
     },
     "damaged"},
    {"AnotherProgramsDatabase",
     [](const std::string& db, const TempDir&) {
       // A sound SQLite database with a table of its own, so only its content can tell that it is
       // not a history.
       sql(db, "CREATE TABLE mail (id INTEGER, body TEXT); INSERT INTO mail VALUES (1, 'x');");
     },
     "not a benchreport history"},
    // Another program's schema versions are its own: whatever they say, the file is not a history.
    {"AnotherProgramsDatabaseOfVersionOne",
     [](const std::string& db, const TempDir&) {
       sql(db, "CREATE TABLE mail (id INTEGER, body TEXT); PRAGMA user_version = 1;");
     },
     "not a benchreport history"},
    {"AnotherProgramsDatabaseOfVersionFive",
     [](const std::string& db, const TempDir&) {
       sql(db, "CREATE TABLE mail (id INTEGER, body TEXT); PRAGMA user_version = 5;");
     },
     "not a benchreport history"},
    {"AHistorysTablesUnderAnotherApplicationId",
     [](const std::string& db, const TempDir& dir) {
       many_runs(db, dir);
       sql(db, "PRAGMA journal_mode = DELETE; PRAGMA application_id = 1234;");
     },
     "not a benchreport history"},
    {"NewerSchema",
     [](const std::string& db, const TempDir& dir) {
       many_runs(db, dir);
       // Leaving write-ahead mode first means that the new version number is written to the main
       // file, the one whose bytes the test compares.
       sql(db, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 2;");
     },
     "history schema 2 is newer"},
};

// The generator uses each case's name in place of a number. GoogleTest requires these names to be
// unique and made of letters, digits and underscores, so a new case needs such a name.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedDatabase, ::testing::ValuesIn(unusable),
                         [](const auto& info) { return std::string(info.param.name); });

// A history this user cannot write (a site's shared one) is read, also where its directory cannot
// be written; record says it is read-only, never damaged, with exit status 2, and leaves it as it
// was. Root passes over file modes: the commands then run as nobody.
TEST_F(Record, AReadOnlyHistoryIsReadButNotRecordedInto) {
  std::vector<std::string> as_other;
  if (geteuid() == 0) {
    if (run_job({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"})
            .exit_status != 0)
      GTEST_SKIP() << "run as root, and setpriv cannot run a command as nobody";
    as_other = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  many_runs(db, dir);
  const std::string run = dir.path() + "/" + write_levels(dir, {1.1}, "new")[0];
  ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
  const std::string before = bytes_of(db);
  const struct {
    const char* name;
    mode_t directory;
  } cases[] = {{"directory read-only", 0555}, {"directory writable", 0777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.directory), 0);
    const JobResult read =
        run_job(concat(as_other, {built::benchreport, "history", "--db", db, "--json"}), {});
    EXPECT_EQ(read.exit_status, 0) << read.err;
    if (read.exit_status == 0) {
      EXPECT_EQ(nlohmann::json::parse(read.out)["groups"][0]["workloads"][0]["runs"].size(), 30u);
    }
    const JobResult write =
        run_job(concat(as_other, {built::benchreport, "record", "--db", db, run}), {});
    EXPECT_EQ(write.exit_status, 2) << write.err;
    expect_holds(write.err, {db, "read-only"});
    for (const JobResult& job : {read, write})
      EXPECT_EQ(job.err.find("damaged"), std::string::npos) << job.err;
  }
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_TRUE(bytes_of(db) == before);
}

// history makes no database: none, or an empty file, is an input error.
TEST_F(Record, HistoryOfNoDatabaseIsAnInputError) {
  JobResult job = benchreport({"history", "--db", db});
  EXPECT_EQ(job.exit_status, 2);
  expect_holds(job.err, {"no history"});
  EXPECT_FALSE(std::filesystem::exists(db));
  // SQLite itself opens an empty file as an empty database without an error, so this case has to
  // be recognised separately. The size checked below shows that nothing was written to it.
  write(db, "");
  job = benchreport({"history", "--db", db});
  EXPECT_EQ(job.exit_status, 2);
  expect_holds(job.err, {"no history"});
  EXPECT_EQ(std::filesystem::file_size(db), 0u);
}

// The history's model over a store of synthetic runs.
class HistoryModel : public Record {
 protected:
  // Records the runs at these levels, in the order given.
  void record_levels(const std::vector<double>& levels) {
    const std::vector<std::string> runs = write_levels(dir, levels);
    HistoryStore store(db, true);
    for (const std::string& run : runs) {
      const ResultFile f = read_to_record(dir.path() + "/" + run);
      store.record(f);
    }
  }
  History history(const HistoryFilter& filter = {}) const {
    return build_history(stored(), filter);
  }
};

TEST_F(HistoryModel, RunsInTimeOrderWithTheirMedianWorkerAndHostShares) {
  // Recorded out of order: run 2 starts first.
  const std::vector<std::string> runs = write_levels(dir, {1, 1.5, 2});
  {
    HistoryStore store(db, true);
    for (int i : {2, 0, 1}) {
      const ResultFile f = read_to_record(dir.path() + "/" + runs[std::size_t(i)]);
      store.record(f);
    }
  }
  // Later on the clock than run 0's 00:00, but at +05:00: an hour before it.
  RunSetUp early;
  early.start = "2026-12-01T04:00:00+05:00";  // 2026-11-30T23:00Z
  const RunFiles first = membench_run_files(
      3, [](int, int) { return 50.0; }, early);
  write(dir.path() + "/early.txt", first.text);
  write(dir.path() + "/early.json", first.record);
  {
    HistoryStore store(db, true);
    store.record(read_to_record(dir.path() + "/early.txt"));
  }
  const History h = history();
  ASSERT_EQ(h.groups.size(), 1u);
  const HistoryGroup& g = h.groups[0];
  EXPECT_EQ(g.program, "membench");
  EXPECT_EQ(g.ranks, 3);
  ASSERT_EQ(g.workloads.size(), 3u);
  const HistoryWorkload& w = g.workloads[1];
  ASSERT_EQ(w.runs.size(), 4u);
  EXPECT_EQ(w.runs[0].file, "early.txt");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(w.runs[i].file, runs[i - 1]);
  for (std::size_t i = 1; i < 4; ++i) {
    const HistoryRun& r = w.runs[i];
    const double level = 1 + 0.5 * double(i - 1);
    // Workload 1 at 200 million a second times the level; rank 2 at 0.8 of rank 1.
    const double rank1 = 200e6 * level, tolerance = rank1 * 0.02;
    EXPECT_EQ(r.start_time, start_of(int(i - 1)));
    EXPECT_EQ(r.host, "node0");
    EXPECT_NEAR(*r.single_phase, rank1, tolerance);
    EXPECT_NEAR(*r.median_worker, 0.9 * rank1, tolerance);
    ASSERT_EQ(r.hosts.size(), 2u);
    EXPECT_EQ(r.hosts[0].host, "node1");
    EXPECT_NEAR(r.hosts[0].relative, 1 / 0.9, 1e-9);
    EXPECT_EQ(r.hosts[1].host, "node2");
    EXPECT_NEAR(r.hosts[1].relative, 0.8 / 0.9, 1e-9);
    ASSERT_TRUE(r.slowest_host);
    EXPECT_EQ(r.slowest_host->host, "node2");
  }
  std::vector<std::string> names;
  for (const HistorySeries& s : w.series) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"single phase", "median worker", "overall"}));
}

TEST_F(HistoryModel, RankCountsAndProgramsAreGroupsOfTheirOwn) {
  record_levels({1, 1});
  {
    HistoryStore store(db, true);
    const RunFiles two = membench_run(5, 1, 2);
    write(dir.path() + "/two.txt", two.text);
    write(dir.path() + "/two.json", two.record);
    store.record(read_to_record(dir.path() + "/two.txt"));
    write(dir.path() + "/procbench.txt", report_fixture("procbench-1-rank.txt"));
    store.record(read_to_record(dir.path() + "/procbench.txt"));
  }
  const History all = history();
  std::vector<std::pair<std::string, int>> groups;
  for (const HistoryGroup& g : all.groups) groups.emplace_back(g.program, g.ranks);
  // procbench's fixture has no start: it comes first.
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{
                        {"procbench", 1}, {"membench", 3}, {"membench", 2}}));
  HistoryFilter membench_only;
  membench_only.program = "membench";
  EXPECT_EQ(history(membench_only).groups.size(), 2u);
}

TEST_F(HistoryModel, FiltersLimitTheRunsShown) {
  record_levels({1, 1, 1, 1, 1, 1});  // 1 December, 00:00 to 05:00
  // Reduces a history to its workload titles with their numbers of runs, so each filter can be
  // checked against a short list.
  const auto shown = [&](const HistoryFilter& f) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const HistoryGroup& g : history(f).groups)
      for (const HistoryWorkload& w : g.workloads) out.emplace_back(w.title, w.runs.size());
    return out;
  };
  using Shown = std::vector<std::pair<std::string, std::size_t>>;
  const Shown every = {{"Power of Memory Allocation.", 6}, {"Low speeds:", 6}, {"High speeds:", 6}};
  EXPECT_EQ(shown({}), every);
  HistoryFilter f;
  // The limit holds for each workload separately, so all three stay and each keeps 2 runs.
  f.last = 2;
  EXPECT_EQ(shown(f),
            (Shown{{"Power of Memory Allocation.", 2}, {"Low speeds:", 2}, {"High speeds:", 2}}));
  f = {};
  // The bound is inclusive: of the starts from 00:00 to 05:00, those at 04:00 and 05:00 remain.
  // Without the former only one would.
  f.since = utc_seconds("2026-12-01T04:00:00Z");
  EXPECT_EQ(shown(f).front(),
            (std::pair<std::string, std::size_t>{"Power of Memory Allocation.", 2}));
  // A bound after the last start leaves no group at all, rather than groups without runs.
  f.since = utc_seconds("2026-12-02T00:00:00Z");
  EXPECT_EQ(shown(f), Shown{});
  f = {};
  // A title is matched without regard to case and without its final colon.
  f.workload = "low speeds";
  EXPECT_EQ(shown(f), (Shown{{"Low speeds:", 6}}));
  f.workload = "Low speeds";
  EXPECT_EQ(shown(f), (Shown{{"Low speeds:", 6}}));
  f = {};
  f.program = "procbench";
  EXPECT_EQ(shown(f), Shown{});
  f = {};
  f.host = "node2";
  const History h = history(f);
  ASSERT_EQ(h.groups.size(), 1u);
  const HistoryWorkload& w = h.groups[0].workloads[0];
  // With a host chosen, its relative rate replaces the three series of the whole run.
  ASSERT_EQ(w.series.size(), 1u);
  EXPECT_EQ(w.series[0].name, "relative rate");
  f.host = "node0";  // rank 0 runs no worker
  EXPECT_EQ(shown(f), Shown{});
}

// The changes, as change_points finds them: a step of 20 % after 12 runs is one change at run
// 13 (index 12); the same level throughout, or one outlying run, is none.
TEST_F(HistoryModel, AStepIsOneChangeBetweenItsRuns) {
  record_levels(step(0.8));
  const History h = history();
  for (const HistoryWorkload& w : h.groups.at(0).workloads)
    for (const HistorySeries& s : w.series) {
      ASSERT_EQ(s.changes.size(), 1u) << w.title << " " << s.name;
      EXPECT_EQ(s.changes[0].first_after, 12u) << w.title << " " << s.name;
      // The expected change is (0.8 - 1) / 1 = -0.2; the tolerance leaves room for the noise in
      // the medians on both sides.
      EXPECT_NEAR(s.changes[0].relative_change, -0.2, 0.03) << w.title << " " << s.name;
      EXPECT_LT(s.changes[0].p_value, 0.05);
    }
  EXPECT_TRUE(latest_segment_lost(h));
}

TEST_F(HistoryModel, NoStepIsNoChange) {
  std::vector<double> outlier(20, 1.0);
  // Run 10 alone is 30 % lower. A single run must not count as a new level, however far off it is.
  outlier[9] = 0.7;
  for (const std::vector<double>& levels : {std::vector<double>(20, 1.0), outlier}) {
    // The database is used for both rounds, so the first round's runs have to go. SQLite's -wal
    // and -shm files belong to it and are removed with it, or a leftover log could meet the new
    // database.
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-wal");
    std::filesystem::remove(db + "-shm");
    record_levels(levels);
    const History h = history();
    for (const HistoryWorkload& w : h.groups.at(0).workloads)
      for (const HistorySeries& s : w.series) EXPECT_TRUE(s.changes.empty()) << s.name;
    EXPECT_FALSE(latest_segment_lost(h));
  }
}

// The real command from record to history's JSON, with its filters as options.
TEST_F(Record, HistoryAsJson) {
  std::vector<std::string> command{"record", "--db", db};
  for (const std::string& run : write_levels(dir, {1, 1, 1, 1})) command.push_back(run);
  ASSERT_EQ(benchreport(command).exit_status, 0);
  // All three filters are given at once. Four runs were recorded and the last 3 are asked for, so
  // the first one listed is run1.txt.
  JobResult job = benchreport({"history", "--db", db, "--json", "--workload", "High speeds",
                               "--last", "3", "--since", "2026-12-01"});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  const nlohmann::json j = nlohmann::json::parse(job.out);
  // Without --host the key is still present, with the value null.
  EXPECT_TRUE(j["host"].is_null());
  ASSERT_EQ(j["groups"].size(), 1u);
  const nlohmann::json& g = j["groups"][0];
  EXPECT_EQ(g["program"], "membench");
  EXPECT_EQ(g["version"], "2022.02.17");
  EXPECT_EQ(g["ranks"], 3);
  ASSERT_EQ(g["workloads"].size(), 1u);
  const nlohmann::json& w = g["workloads"][0];
  EXPECT_EQ(w["title"], "High speeds:");
  EXPECT_EQ(w["unit"], "executions/s");
  ASSERT_EQ(w["runs"].size(), 3u);
  const nlohmann::json& r = w["runs"][0];
  EXPECT_EQ(r["start_time"], start_of(1));
  EXPECT_EQ(r["file"], "run1.txt");
  EXPECT_EQ(r["host"], "node0");
  // Workload 2 has rank 1 at 300 million a second and rank 2 at 0.8 of it: the median worker is
  // 0.9 and the overall rate 1.8 times 300e6. The sum is twice the median, so its tolerance is
  // doubled as well.
  EXPECT_NEAR(r["median_worker"].get<double>(), 0.9 * 300e6, 300e6 * 0.02);
  EXPECT_NEAR(r["overall"].get<double>(), 1.8 * 300e6, 300e6 * 0.04);
  EXPECT_EQ(r["hosts"][1]["host"], "node2");
  EXPECT_NEAR(r["hosts"][1]["relative_rate"].get<double>(), 0.8 / 0.9, 1e-9);
  // No changes means an empty list, not a missing key, so a reader can loop over it without a
  // test.
  EXPECT_EQ(w["changes"], nlohmann::json::array());

  // The text: a row per run, its slowest host at 0.8 / 0.9 of the median worker.
  job = benchreport({"history", "--db", db, "--workload", "low speeds"});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  expect_holds(job.out, {"membench 2022.02.17 with 3 ranks", "Low speeds:", "4 runs", start_of(3),
                         "node2 0.888889", "run3.txt", "no change"});
  EXPECT_EQ(job.out.find("High speeds"), std::string::npos);
  job = benchreport({"history", "--db", db, "--host", "node1", "--json"});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  EXPECT_EQ(nlohmann::json::parse(job.out)["host"], "node1");
  // Values that cannot be used are errors of input with exit status 2, not filters that are
  // quietly ignored.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--since", "yesterday"}, {"--last", "0"}})
    EXPECT_EQ(benchreport(concat({"history", "--db", db}, bad)).exit_status, 2) << bad[0];
}

// Result files without records, whose names give each start with its zone: "CET" fixes no
// offset, so that run's start is never taken for UTC (as 01:10Z it would come last). It is shown
// first, off the time line, in no series, and --since leaves it out and says so, in a history
// this benchreport made and in one an earlier one made, which stored the start as UTC.
TEST_F(Record, AStartOfUnknownOffsetIsNeverTakenForUtc) {
  const struct {
    const char *zone, *start;
  } named[] = {{"UTC", "Tue Dec 22 00:40:00 2026"},
               {"CET", "Tue Dec 22 01:10:00 2026"},  // 00:10Z in winter
               {"UTC", "Tue Dec 22 01:00:00 2026"}};
  std::vector<std::string> command{"record", "--db", db};
  for (std::size_t i = 0; i < std::size(named); ++i) {
    const std::string name = std::string("results_memory_lite_netbsd_sparc64_clusters ") +
                             named[i].zone + " time " + named[i].start + "\n @ node0.txt";
    write(dir.path() + "/" + name, membench_run(int(i), 1).text);
    command.push_back(name);
  }
  ASSERT_EQ(benchreport(command).exit_status, 0);
  const std::string wrong = std::to_string(*utc_seconds("2026-12-22T01:10:00Z"));
  const struct {
    const char* name;
    std::string change;  // SQL that makes the history an earlier benchreport's
  } histories[] = {{"this benchreport's", ""},
                   {"an earlier one's", "UPDATE runs SET start_utc = " + wrong +
                                            " WHERE zone = 'CET'; PRAGMA application_id = 0;"}};
  for (const auto& h : histories) {
    SCOPED_TRACE(h.name);
    if (!h.change.empty()) sql(db, h.change.c_str());
    JobResult job = benchreport({"history", "--db", db, "--json", "--fail-on-change"});
    ASSERT_EQ(job.exit_status, 5) << job.err;
    nlohmann::json j = nlohmann::json::parse(job.out);
    const nlohmann::json& runs = j["groups"][0]["workloads"][0]["runs"];
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NE(runs[0]["file"].get<std::string>().find(" CET "), std::string::npos) << runs;
    EXPECT_TRUE(runs[0]["start_utc"].is_null());
    EXPECT_EQ(runs[1]["start_utc"], *utc_seconds("2026-12-22T00:40:00Z"));
    EXPECT_EQ(runs[2]["start_utc"], *utc_seconds("2026-12-22T01:00:00Z"));
    EXPECT_EQ(j["undecided"][0]["runs"], 2);  // the CET run is in no series
    EXPECT_EQ(j["since_left_out"], 0);
    job = benchreport({"history", "--db", db, "--workload", "low speeds"});
    expect_holds(job.out, {"run 1 has no known instant", "left out of the changes"});

    job = benchreport({"history", "--db", db, "--json", "--since", "2026-12-22T00:30:00Z"});
    ASSERT_EQ(job.exit_status, 0) << job.err;
    j = nlohmann::json::parse(job.out);
    EXPECT_EQ(j["groups"][0]["workloads"][0]["runs"].size(), 2u);
    EXPECT_EQ(j["since_left_out"], 1);
    job = benchreport({"history", "--db", db, "--since", "2026-12-22T00:30:00Z"});
    expect_holds(job.out, {"--since left out 1 run without a known instant"});
  }
}

// A loss in the latest segment fails the command with --fail-on-change; a gain does not.
TEST_F(Record, FailOnChangeIsALossInTheLatestSegment) {
  const struct {
    double after;
    int status;
  } cases[] = {{0.8, 4}, {1.25, 0}};
  // Both directions are real changes and are printed; only the loss turns into exit status 4.
  for (const auto& c : cases) {
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-wal");
    std::filesystem::remove(db + "-shm");
    std::vector<std::string> command{"record", "--db", db};
    for (const std::string& run : write_levels(dir, step(c.after))) command.push_back(run);
    ASSERT_EQ(benchreport(command).exit_status, 0);
    JobResult job = benchreport({"history", "--db", db, "--fail-on-change"});
    EXPECT_EQ(job.exit_status, c.status) << c.after << "\n" << job.out;
    // Runs 0 to 11 hold the old level, so the change falls on start_of(12), 12:00 on 1 December.
    // The text is printed even when the status reports a failure.
    expect_holds(job.out, {"from run 13 (" + start_of(12) + ") on, after run 12"});
    job = benchreport({"history", "--db", db, "--json"});
    const nlohmann::json changes =
        nlohmann::json::parse(job.out)["groups"][0]["workloads"][0]["changes"];
    ASSERT_FALSE(changes.empty()) << job.out;
    const nlohmann::json& change = changes[0];
    // JSON counts runs from 1 like the text does, while the file names count from 0, so run 13 is
    // run12.txt.
    EXPECT_EQ(change["before"]["run"], 12);
    EXPECT_EQ(change["after"]["run"], 13);
    EXPECT_EQ(change["after"]["file"], "run12.txt");
  }
}

// A loss, then a recovery to the old level: the latest change is a gain, so --fail-on-change
// passes; the loss before it is still named.
TEST_F(Record, FailOnChangeJudgesTheLatestChangeAfterARecovery) {
  std::vector<double> levels(10, 1.0);
  levels.resize(20, 0.8);
  levels.resize(30, 1.0);
  std::vector<std::string> command{"record", "--db", db};
  for (const std::string& run : write_levels(dir, levels)) command.push_back(run);
  ASSERT_EQ(benchreport(command).exit_status, 0);
  const JobResult job = benchreport({"history", "--db", db, "--json", "--fail-on-change"});
  EXPECT_EQ(job.exit_status, 0) << job.out;
  const nlohmann::json changes =
      nlohmann::json::parse(job.out)["groups"][0]["workloads"][0]["changes"];
  std::vector<std::pair<int, bool>> seen;  // each change of the first series: where, whether a loss
  for (const nlohmann::json& c : changes)
    if (c["series"] == changes.at(0)["series"])
      seen.emplace_back(c["after"]["run"].get<int>(), c["relative_change"].get<double>() < 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{11, true}, {21, false}})) << job.out;
}

// A series too short for any change to be found cannot pass --fail-on-change: with 5 runs a side
// at the least, 9 runs hold no change at all, 10 may (2/C(10, 5) = 0.0079 is below 0.01). A loss
// elsewhere is still a finding.
TEST_F(Record, FailOnChangeCannotPassOnASeriesTooShortToJudge) {
  const auto record = [&](const std::vector<std::string>& runs) {
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-wal");
    std::filesystem::remove(db + "-shm");
    ASSERT_EQ(benchreport(concat({"record", "--db", db}, runs)).exit_status, 0);
  };
  record(write_levels(dir, std::vector<double>(9, 1.0)));
  JobResult job = benchreport({"history", "--db", db, "--fail-on-change"});
  EXPECT_EQ(job.exit_status, 5) << job.err;
  expect_holds(job.out, {"Power of Memory Allocation.",
                         "  no change\n  too few runs to judge single "
                         "phase, median worker, overall (9 runs): a change needs 10\n"});
  job = benchreport({"history", "--db", db, "--fail-on-change", "--json"});
  EXPECT_EQ(job.exit_status, 5) << job.err;
  const nlohmann::json undecided = nlohmann::json::parse(job.out)["undecided"];
  ASSERT_EQ(undecided.size(), 9u) << job.out;  // three series in each of three workloads
  EXPECT_EQ(undecided[0], nlohmann::json::parse(R"({"program": "membench", "version": "2022.02.17",
    "ranks": 3, "workload": "Power of Memory Allocation.", "series": "single phase", "runs": 9,
    "runs_needed": 10})"));
  // Without the check history only shows the runs.
  job = benchreport({"history", "--db", db});
  EXPECT_EQ(job.exit_status, 0) << job.err;
  EXPECT_EQ(job.out.find("too few runs"), std::string::npos) << job.out;
  EXPECT_FALSE(nlohmann::json::parse(benchreport({"history", "--db", db, "--json"}).out)
                   .contains("undecided"));

  record(write_levels(dir, std::vector<double>(10, 1.0)));
  job = benchreport({"history", "--db", db, "--fail-on-change"});
  EXPECT_EQ(job.exit_status, 0) << job.out;
  // --last leaves too few of the runs shown.
  job = benchreport({"history", "--db", db, "--fail-on-change", "--last", "9"});
  EXPECT_EQ(job.exit_status, 5) << job.out;
  // A filter that no run matches judges nothing either; without the check it only reports.
  job = benchreport({"history", "--db", db, "--fail-on-change", "--program", "procbench"});
  EXPECT_EQ(job.exit_status, 5) << job.out;
  EXPECT_EQ(job.out, "no runs in the history match: no change can be judged\n");
  EXPECT_EQ(benchreport({"history", "--db", db, "--program", "procbench"}).exit_status, 0);

  // A loss in membench with 3 ranks beside 3 runs with 4 ranks: 4.
  std::vector<RunFiles> four;
  for (int i = 0; i < 3; ++i) four.push_back(membench_run(30 + i, 1, 4));
  record(concat(write_levels(dir, step(0.8)), write_runs_with_records(dir, "four", four)));
  job = benchreport({"history", "--db", db, "--fail-on-change"});
  EXPECT_EQ(job.exit_status, 4) << job.out;
  expect_holds(job.out, {"membench 2022.02.17 with 4 ranks\n",
                         "too few runs to judge single phase, median worker, overall (3 runs): a "
                         "change needs 10\n"});
}

// The report page with --db plots each workload's history, its changes where history finds them,
// and never writes over the database.
TEST_F(Record, TheReportPageShowsTheHistoryAndItsChanges) {
  std::vector<std::string> command{"record", "--db", db};
  const std::vector<std::string> runs = write_levels(dir, step(0.8));
  for (const std::string& run : runs) command.push_back(run);
  ASSERT_EQ(benchreport(command).exit_status, 0);
  const std::string page = dir.path() + "/page.html";
  JobResult job = benchreport({"html", runs.back(), "--db", db, "-o", page});
  ASSERT_EQ(job.exit_status, 0) << job.err;
  const std::string html = read_file(page);
  ASSERT_NE(html.find("<section id=\"history\">"), std::string::npos);
  job = benchreport({"history", "--db", db, "--json"});
  const nlohmann::json history = nlohmann::json::parse(job.out);
  std::size_t changes = 0;
  for (const nlohmann::json& w : history["groups"][0]["workloads"])
    for (const nlohmann::json& c : w["changes"]) {
      ++changes;
      // The page's data-index counts from 0, so run 13 of the JSON is index 12 there.
      const int index = c["after"]["run"].get<int>() - 1;
      // The expected number is formatted by data_number, so the search compares text with text and
      // does not depend on rounding.
      EXPECT_NE(html.find("data-index=\"" + std::to_string(index) + "\" data-relative=\"" +
                          benchreport::data_number(c["relative_change"].get<double>()) + "\""),
                std::string::npos)
          << w["title"] << " " << c["series"];
    }
  // Keeps the loop above from passing without having checked a single change.
  EXPECT_GT(changes, 0u);
  // The loop shows that no change is missing from the page; equal counts show that the page has no
  // others. All recorded runs form one group, so reading groups[0] covers them.
  EXPECT_EQ(changes, count_of(html, "class=\"h-change\""));

  const std::string before = bytes_of(db);
  // The output names the database itself, which has to be refused before anything is written to
  // it.
  EXPECT_EQ(benchreport({"html", runs.back(), "--db", db, "-o", db}).exit_status, 2);
  EXPECT_EQ(bytes_of(db), before);
}

}  // namespace
