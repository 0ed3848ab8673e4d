// benchreport's outputs: JSON against its golden document, CSV rows, the chart's SVG from a few
// workers to 4096 ranks, where -o writes, the command line's messages, and bytes that are not
// UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

TEST(BenchreportJson, MatchesTheGoldenDocument) {
  TempDir dir;
  write(dir.path() + "/" + fixture_name, fixture_text());
  const JobResult r = run_benchreport({"json", fixture_name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, report_fixture("membench-3-ranks.expected.json"));
}

// run.txt has its record: its rows carry the record's doubles and set-up; copy.txt has none.
// The run's own columns come last, after the record's.
TEST(BenchreportCsv, HasARowPerFileWorkloadPhaseAndRank) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  write(dir.path() + "/run.json", fixture_record());
  write(dir.path() + "/copy.txt", fixture_text());
  // copy.txt is a copy of run.txt's run: given together they are one run, from the file with
  // its record; alone, copy.txt is read as a file without one.
  const JobResult both = run_benchreport({"csv", "run.txt", "copy.txt"}, dir.path());
  const JobResult r = run_benchreport({"csv", "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(both.out, r.out);
  expect_holds(both.err, {"1 run came in more than one copy"});
  const JobResult copy = run_benchreport({"csv", "copy.txt"}, dir.path());
  ASSERT_EQ(copy.exit_status, 0) << copy.err;
  auto rows = split_lines(r.out);
  const auto copy_rows = split_lines(copy.out);
  rows.insert(rows.end(), copy_rows.begin() + 1, copy_rows.end());
  // Per file and workload: single, 2 workers, overall, mean.
  ASSERT_EQ(rows.size(), 1 + 2 * 3 * 5u);
  EXPECT_EQ(rows[0],
            "path,program,ranks,workload,unit,phase,rank,host,seconds,rate,mib_per_second,"
            "improvement,version,start,zone,mpi_library,cpu_model,cpus,run");
  const std::string run =
      "2022.02.17,2026-12-22T02:17:47+00:00,UTC,\"Open MPI v4.1.4, package: "
      "Debian OpenMPI, ident: 4.1.4, repo rev: v4.1.4, May 26, 2022\",";
  // Rank 0's host from the record, as the name "run.txt" tells none: on the single phase's
  // rows and in the run's name.
  const std::string run_own = ",membench_20261222T021747_vm_1";
  EXPECT_EQ(rows[1],
            "run.txt,membench,3,Power of Memory Allocation.,allocations/s,single,0,vm,"
            "0.2375931390156643,70613217.49233632,,," +
                run + "Virtual CPU 2.4GHz,0" + run_own);
  EXPECT_EQ(rows[3],
            "run.txt,membench,3,Power of Memory Allocation.,allocations/s,worker,2,rack 3 / "
            "gpu-07,0.2593009056403661,64701725.42809755,,," +
                run + "Virtual CPU 2.4GHz,2-3" + run_own);
  EXPECT_TRUE(rows[9].starts_with("run.txt,membench,3,Low speeds:,executions/s,overall,,,,"));
  EXPECT_TRUE(rows[9].ends_with("," + run + "," + run_own)) << rows[9];  // no rank: no CPUs
  EXPECT_EQ(
      rows[16],
      "copy.txt,membench,3,Power of Memory Allocation.,allocations/s,single,0,,0.237593,70613200,"
      ",,2022.02.17,,,,,,membench_copy.txt");
  // Without a record, the version from the banner.
  EXPECT_EQ(rows[24],
            "copy.txt,membench,3,Low speeds:,executions/s,overall,,,,52232900,1594.02,2.43647,"
            "2022.02.17,,,,,,membench_copy.txt");
}

// The start, zone and run of a file, from its record or else its name: the run column has the same
// characters whatever the host's name, and is the same for every row of the file.
TEST(BenchreportCsv, RunColumnsComeFromTheNameOrTheRecord) {
  const std::string name = fixture_name;  // "... UTC time Tue Dec 22 02:17:47 2026\n @ vm.txt"
  const std::string stem = name.substr(0, name.size() - 4);
  struct Case {
    const char* what;
    std::string file;
    bool record;
    std::string start_and_zone;
    std::string run;
    std::string rank_0_host;  // on the single phase's rows
  };
  const Case cases[] = {
      {"name alone: no offset", name, false, "2026-12-22T02:17:47,UTC",
       "membench_20261222T021747_vm_1", "vm"},
      {"name and record", name, true, "2026-12-22T02:17:47+00:00,UTC",
       "membench_20261222T021747_vm_1", "vm"},
      {"a run number", stem + " (12).txt", false, "2026-12-22T02:17:47,UTC",
       "membench_20261222T021747_vm_12", "vm"},
      {"another zone", replaced(name, "UTC", "CET"), false, "2026-12-22T02:17:47,CET",
       "membench_20261222T021747_vm_1", "vm"},
      {"a host no shell takes", replaced(name, "vm", "v$m 'x_y"), false,
       "2026-12-22T02:17:47,UTC", "membench_20261222T021747_v-m--x-y_1", "v$m 'x_y"},
      {"neither", "a b,c.txt", false, ",", "membench_a-b-c.txt", ""},
      {"the record alone", "run.txt", true, "2026-12-22T02:17:47+00:00,UTC",
       "membench_20261222T021747_vm_1", "vm"},
      // A spreadsheet would evaluate it: shown as text.
      {"a host that reads as a formula", replaced(name, "vm", "=1+2"), false,
       "2026-12-22T02:17:47,UTC", "membench_20261222T021747_-1-2_1", "'=1+2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write(dir.path() + "/" + c.file, fixture_text());
    if (c.record) write(dir.path() + "/" + record_name(c.file), fixture_record());
    const JobResult r = run_benchreport({"csv", c.file}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Per workload: single, 2 workers, overall, mean; each row has the version, start and zone,
    // and ends with the run.
    const auto count = [&](const std::string& part) {
      std::size_t n = 0;
      for (std::size_t at = 0; (at = r.out.find(part, at)) != std::string::npos; at += part.size())
        ++n;
      return n;
    };
    EXPECT_EQ(count(",2022.02.17," + c.start_and_zone + ","), 3 * 5u) << r.out;
    EXPECT_EQ(count("," + c.run + "\n"), 3 * 5u) << r.out;
    EXPECT_EQ(count(",single,0," + c.rank_0_host + ","), 3u) << r.out;
  }
}

// A text cell that opens as a formula would (=, +, -, @, a tab, a carriage return) is shown as
// text by a leading "'", wherever the text comes from; numbers stay numbers.
TEST(BenchreportCsv, TextThatASpreadsheetWouldEvaluateIsShownAsText) {
  const struct {
    const char* what;
    std::string file;                        // the result file's name
    std::string text_from, text_to;          // a change to the file's text, everywhere
    std::string record_field, record_value;  // a field of rank 1 or of "mpi" in its record
    std::string row_part;                    // in the row of rank 1, the worker on "node two"
  } cases[] = {
      {"a path", "=1+2.txt", "", "", "", "", "\n'=1+2.txt,membench,3,"},
      {"a worker's host", "run.txt", "@node two ", "@-cmd ", "", "",
       ",worker,1,'-cmd,0.305887,54847800,,,"},
      {"a version", "run.txt", "system 2022.02.17.", "system +1.", "", "",
       ",54847800,,,'+1,,,,,,membench_run.txt\n"},
      {"the MPI library", "run.txt", "", "", "library_version", "=HYPERLINK(\"http://x\",\"y\")",
       ",UTC,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",Virtual CPU 2.4GHz,1,"},
      {"a CPU model", "run.txt", "", "", "cpu_model", "@SUM(1+1)", ",'@SUM(1+1),1,membench_"},
      {"a tab", "run.txt", "", "", "cpu_model", "\tx", ",'\tx,1,membench_"},
      {"a carriage return", "run.txt", "", "", "cpu_model", "\rx", ",\"'\rx\",1,membench_"},
      {"text within", "run.txt", "", "", "cpu_model", "CPU =1+2 @ 2GHz", ",CPU =1+2 @ 2GHz,1,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string text = fixture_text();
    if (!c.text_from.empty())
      while (text.find(c.text_from) != std::string::npos)
        text = replaced(text, c.text_from, c.text_to);
    write(dir.path() + "/" + c.file, text);
    if (!c.record_field.empty()) {
      nlohmann::json record = nlohmann::json::parse(fixture_record());
      record["result_file"] = c.file;
      if (c.record_field == "library_version")
        record["mpi"][c.record_field] = c.record_value;
      else
        record["ranks"][1][c.record_field] = c.record_value;
      write(dir.path() + "/" + record_name(c.file), record.dump());
    }
    const JobResult r = run_benchreport({"csv", c.file}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(c.row_part), std::string::npos) << r.out;
  }
}

// A chart is of one run: given its result file and its record (as a glob of the run's name
// gives them), or either alone, it draws the run; given two runs it says how to pick one.
TEST(BenchreportChart, DrawsOneRunNamedByItsFileItsRecordOrBoth) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  write(dir.path() + "/run.json", fixture_record());
  write(dir.path() + "/other.txt", membench_file(3, [](int, int) { return 60.0; }));
  const struct {
    std::vector<std::string> files;
    int exit_status;
    std::string err;
  } cases[] = {
      {{"run.txt", "run.json"}, 0, ""},
      {{"run.json", "run.txt"}, 0, ""},
      {{"run.json"}, 0, ""},
      {{"run.txt"}, 0, ""},
      {{"run.txt", "run.json", "other.txt"},
       2,
       "benchreport: chart: a chart is of one run, and these are 2 runs (run.txt, other.txt); "
       "name one run's result file, its record, or both\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front() + ", " + std::to_string(c.files.size()) + " files");
    std::filesystem::remove(dir.path() + "/chart.svg");
    const JobResult r =
        run_benchreport(concat(concat({"chart"}, c.files), {"-o", "chart.svg"}), dir.path());
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(std::filesystem::exists(dir.path() + "/chart.svg"), c.exit_status == 0);
  }
  // The file's name tells no host; its record, read with it, names rank 0's.
  const JobResult r = run_benchreport({"chart", "run.json", "-o", "-"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("membench, 3 ranks, rank 0 on vm"), std::string::npos) << r.out;
}

// Well-formed XML (xmllint), a panel per workload and a bar per worker; host names escaped.
TEST(BenchreportChart, IsWellFormedSvgWithABarPerWorker) {
  TempDir dir;
  write(dir.path() + "/run.txt",
        std::regex_replace(fixture_text(), std::regex("@node two "), "@<a&b> "));
  const JobResult r = run_benchreport({"chart", "run.txt", "-o", "chart.svg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const JobResult lint = run_job({"xmllint", "--noout", dir.path() + "/chart.svg"});
  EXPECT_EQ(lint.exit_status, 0) << lint.err;
  const std::string svg = read_file(dir.path() + "/chart.svg");
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = svg.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  EXPECT_EQ(count("<g class=\"panel\">"), 3u);
  EXPECT_EQ(count("<rect class=\"bar\""), 3u * 2);
  EXPECT_EQ(count("class=\"mean\""), 3u);
  EXPECT_EQ(count("class=\"single\""), 3u);
  EXPECT_EQ(count("&lt;a&amp;b&gt;"), 3u * 2);  // each bar's label and tooltip
  EXPECT_NE(svg.find(">Millions Allocations/sec.</text>"), std::string::npos);
  EXPECT_NE(svg.find(">worker (rank @ host)</text>"), std::string::npos);
}

TEST(BenchreportChart, UnwritableOutputIsAnErrorAndLeavesNoFile) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  // Links that lead to each other, and a directory among the output's names that loops.
  ASSERT_EQ(symlink("loop-b.svg", (dir.path() + "/loop-a.svg").c_str()), 0);
  ASSERT_EQ(symlink("loop-a.svg", (dir.path() + "/loop-b.svg").c_str()), 0);
  ASSERT_EQ(symlink("loops", (dir.path() + "/loops").c_str()), 0);
  const struct {
    const char* output;
    const char* message;
  } cases[] = {
      {"no/such/dir/chart.svg", "benchreport: cannot write \"no/such/dir/chart.svg\": "},
      {"loop-a.svg", "benchreport: cannot write \"loop-a.svg\": too many symbolic links\n"},
      {"loops/chart.svg", "benchreport: cannot write \"loops/chart.svg\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const JobResult r = run_benchreport({"chart", "run.txt", "-o", c.output}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_EQ(dir.files().size(), 4u);
  }
}

// -o never turns what it names into something else.
TEST(BenchreportOutput, SymlinksAreFollowedAndDevicesAndFifosWrittenThrough) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  const auto chart_to = [&](const std::string& out) {
    return run_benchreport({"chart", "run.txt", "-o", out}, dir.path());
  };
  // A symbolic link stays one; its target is replaced, keeping its mode.
  write(dir.path() + "/target.svg", "old");
  chmod((dir.path() + "/target.svg").c_str(), 0640);
  ASSERT_EQ(symlink("target.svg", (dir.path() + "/link.svg").c_str()), 0);
  JobResult r = chart_to("link.svg");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  struct stat about {};
  ASSERT_EQ(lstat((dir.path() + "/link.svg").c_str(), &about), 0);
  EXPECT_TRUE(S_ISLNK(about.st_mode));
  ASSERT_EQ(stat((dir.path() + "/target.svg").c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 07777, 0640u);
  EXPECT_TRUE(read_file(dir.path() + "/target.svg").starts_with("<?xml"));

  // A character device stays one (as root, /dev/null would otherwise become an SVG file).
  r = chart_to("/dev/null");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(stat("/dev/null", &about), 0);
  EXPECT_TRUE(S_ISCHR(about.st_mode));

  // A FIFO is written through to its reader.
  const std::string fifo = dir.path() + "/chart.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  InteractiveJob reader(
      {"cat", fifo}, {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30}, false);
  r = chart_to("chart.fifo");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(reader.finish().out.starts_with("<?xml"));

  // Standard output.
  r = chart_to("-");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("<?xml"));

  // A name near the file system's limit still works: the temporary name is short.
  const std::string long_name = std::string(250, 'c') + ".svg";
  r = chart_to(long_name);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir.path() + "/" + long_name).starts_with("<?xml"));
  for (const std::string& f : dir.files()) EXPECT_FALSE(f.starts_with(".benchreport-")) << f;
}

// A name of a descriptor is written through: never followed to the file behind it, which would
// be replaced and lose what it held, nor to a pipe's "pipe:[N]".
TEST(BenchreportOutput, NamesOfADescriptorAreWrittenThrough) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  const struct {
    const char* shell;  // "$0" is benchreport
    const char* file;   // a file the shell writes, or the output that is checked
    const char *starts, *ends;
  } cases[] = {
      {"printf 'keep\\n' > log; \"$0\" chart run.txt -o /dev/stdout >> log", "log", "keep\n<?xml",
       "</svg>\n"},
      {"{ echo header; \"$0\" chart run.txt -o /dev/stdout; echo footer; } > log", "log",
       "header\n<?xml", "</svg>\nfooter\n"},
      {"\"$0\" chart run.txt -o /dev/fd/1 > log", "log", "<?xml", "</svg>\n"},
      {"\"$0\" chart run.txt -o /dev/stdout | cat > log", "log", "<?xml", "</svg>\n"},
      {"\"$0\" chart run.txt -o /dev/fd/1 | cat > log", "log", "<?xml", "</svg>\n"},
      {"\"$0\" chart run.txt -o /dev/stderr 2>&1 | cat > log", "log", "<?xml", "</svg>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    const JobResult r =
        run_job({"sh", "-c", c.shell, built::benchreport},
                {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string text = read_file(dir.path() + "/" + c.file);
    EXPECT_TRUE(text.starts_with(c.starts)) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with(c.ends));
    EXPECT_EQ(text.find("<?xml"), text.rfind("<?xml"));
  }
  EXPECT_EQ(read_file(dir.path() + "/run.txt"), fixture_text());
}

// A signal while -o's temporary file waits to be renamed into place leaves nothing behind.
TEST(BenchreportOutput, ASignalDuringTheWriteLeavesNoTemporaryFile) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const JobResult r =
        run_job({built::benchreport, "chart", "run.txt", "-o", "chart.svg"},
                {.working_directory = dir.path(),
                 .env = {"LD_PRELOAD=" + std::string(built::signal_preload),
                         "FIXTURE_SIGNAL_AT_FCHMOD=" + std::to_string(signal_number)},
                 .time_limit_seconds = 30});
    EXPECT_EQ(r.exit_status, -1);  // ended by the signal
    EXPECT_EQ(dir.files(), std::vector<std::string>{"run.txt"});
  }
}

TEST(BenchreportOutput, ADirectoryOrAnInputIsRefused) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  ASSERT_EQ(mkdir((dir.path() + "/charts").c_str(), 0755), 0);
  ASSERT_EQ(symlink("run.txt", (dir.path() + "/alias.svg").c_str()), 0);
  const struct {
    const char* output;
    const char* message;
  } cases[] = {
      {"charts",
       "benchreport: cannot write \"charts\": it is neither a regular file, a FIFO nor a "
       "character device\n"},
      {"run.txt", "benchreport: cannot write \"run.txt\": it is the input \"run.txt\"\n"},
      {"alias.svg", "benchreport: cannot write \"alias.svg\": it is the input \"run.txt\"\n"},
  };
  for (const auto& c : cases) {
    const JobResult r = run_benchreport({"chart", "run.txt", "-o", c.output}, dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.output;
    EXPECT_EQ(r.err, c.message);
  }
  // Standard output appending to the input, and no name at all.
  const struct {
    const char* shell;
    const char* message;
  } shells[] = {
      {"\"$0\" chart run.txt -o - >> run.txt",
       "benchreport: cannot write \"-\": it is the input \"run.txt\"\n"},
      {"\"$0\" chart run.txt -o /dev/stdout >> run.txt",
       "benchreport: cannot write \"/dev/stdout\": it is the input \"run.txt\"\n"},
      {"\"$0\" chart run.txt -o ''",
       "benchreport: cannot write \"\": an output needs a name; - is standard output\n"},
  };
  for (const auto& c : shells) {
    const JobResult r =
        run_job({"sh", "-c", c.shell, built::benchreport},
                {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
    EXPECT_EQ(r.exit_status, 2) << c.shell;
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_EQ(read_file(dir.path() + "/run.txt"), fixture_text());
  // A run's record is an input too.
  write(dir.path() + "/paired.txt", fixture_text());
  write(dir.path() + "/paired.json", fixture_record());
  const JobResult r = run_benchreport({"chart", "paired.txt", "-o", "paired.json"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "benchreport: cannot write \"paired.json\": it is the input \"paired.json\"\n");
  EXPECT_EQ(read_file(dir.path() + "/paired.json"), fixture_record());
}

// Every message names benchreport; a failed write to standard output is an error.
TEST(BenchreportCommandLine, MessagesVersionAndFailedWrites) {
  TempDir dir;
  write(dir.path() + "/run.txt", fixture_text());
  JobResult r = run_benchreport({"jsn", "run.txt"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "benchreport: unknown subcommand \"jsn\"; see benchreport --help\n");
  r = run_benchreport({}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.err.starts_with("benchreport: ")) << r.err;
  r = run_benchreport({"json"}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.err.starts_with("benchreport: ")) << r.err;
  r = run_benchreport({"--version"}, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "benchreport 2022.02.17\n");
  for (const char* redirect : {"> /dev/full", ">&-"}) {
    r = run_job({"sh", "-c", std::string("\"$0\" json run.txt ") + redirect, built::benchreport},
                {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
    EXPECT_EQ(r.exit_status, 1) << redirect;
    EXPECT_TRUE(r.err.starts_with("benchreport: writing standard output failed: ")) << r.err;
  }
  // A reader that has gone (| head): the same, not an end by SIGPIPE.
  r = run_job({"sh", "-c", "{ sleep 0.3; \"$0\" json run.txt; echo \"status $?\" >&2; } | true",
               built::benchreport},
              {.working_directory = dir.path(), .env = {}, .time_limit_seconds = 30});
  EXPECT_EQ(r.err, "benchreport: writing standard output failed: Broken pipe\nstatus 1\n");
}

// Bytes that are not UTF-8, in a file name and a host name: JSON stays valid UTF-8, each such
// byte the character of its value; the chart stays valid XML; CSV keeps the bytes.
TEST(BenchreportOutput, BytesThatAreNotUtf8) {
  TempDir dir;
  const std::string name = "run-\xff-\xc3\xa9.txt";  // an invalid byte, then a valid "é"
  write(dir.path() + "/" + name,
        replaced(replaced(fixture_text(), "@node two This", "@n\xfe\x80 This"), "@node two It",
                 "@n\xfe\x80 It"));
  JobResult r = run_benchreport({"json", name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);  // throws on invalid UTF-8
  EXPECT_EQ(doc["files"][0]["path"], "run-\xc3\xbf-\xc3\xa9.txt");
  EXPECT_EQ(doc["files"][0]["workloads"][0]["workers"][0]["host"], "n\xc3\xbe\xc2\x80");
  r = run_benchreport({"csv", name}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(",n\xfe\x80,"), std::string::npos);
  r = run_benchreport({"chart", name, "-o", "chart.svg"}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const JobResult lint = run_job({"xmllint", "--noout", dir.path() + "/chart.svg"});
  EXPECT_EQ(lint.exit_status, 0) << lint.err;
  // The zone of a programs' file name, too.
  const std::string zoned =
      "results_memory_lite_netbsd_sparc64_clusters \xff time Tue Dec 22 02:17:47 2026\n @ vm.txt";
  write(dir.path() + "/" + zoned, fixture_text());
  r = run_benchreport({"json", zoned}, dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["files"][0]["zone"], "\xc3\xbf");
}

// A chart stays readable from a few workers to 4096 ranks: bars, then a mark per host, then the
// hosts' distribution; the slowest ranks named. The inputs are the tests' own templates, with
// four ranks a host and every 37th rank slow. KELVARY_KEEP_CHARTS=dir keeps them to look at.
TEST(BenchreportChart, StaysReadableFromTwoTo4096Ranks) {
  struct Size {
    int ranks;
    const char* marks;  // what each worker or host is drawn as
    std::size_t count;  // how many of them in each panel
  };
  const Size sizes[] = {{2, "<rect class=\"bar\"", 1},
                        {16, "<rect class=\"bar\"", 15},
                        {256, "<circle class=\"host\"", 64},
                        {4096, "<polyline class=\"curve\"", 1}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.ranks);
    TempDir dir;
    const HostOfRank hosts = [](int r) { return "node" + std::to_string(r / 4 + 1); };
    write(dir.path() + "/run.txt",
          membench_file(
              size.ranks, [](int w, int r) { return r % 37 == 5 ? 30.0 : 60.0 + w + (r % 7); },
              hosts));
    const JobResult r = run_benchreport({"chart", "run.txt", "-o", "chart.svg"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string svg = read_file(dir.path() + "/chart.svg");
    if (const char* keep = std::getenv("KELVARY_KEEP_CHARTS"))
      write(std::string(keep) + "/chart-" + std::to_string(size.ranks) + ".svg", svg);
    EXPECT_EQ(run_job({"xmllint", "--noout", dir.path() + "/chart.svg"}).exit_status, 0);
    std::size_t marks = 0;
    for (std::size_t at = 0; (at = svg.find(size.marks, at)) != std::string::npos; ++at) ++marks;
    EXPECT_EQ(marks, 3 * size.count);
    EXPECT_NE(svg.find("rank 0's single phase"), std::string::npos);
    EXPECT_EQ(svg.find("rank 0 alone"), std::string::npos);
    EXPECT_NE(svg.find("MB/sec)"), std::string::npos);
    if (size.ranks > 37) {
      EXPECT_NE(svg.find("below 90 % of the median worker"), std::string::npos);
    }
    if (size.ranks == 4096) {
      EXPECT_NE(svg.find(", and 101 more</text>"), std::string::npos);
    }
    EXPECT_LT(svg.size(), 2'000'000u);
  }
}

}  // namespace
