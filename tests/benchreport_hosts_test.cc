// benchreport hosts as a site uses it: natural order and Slurm host lists of known answers, the
// reference file's format, the threshold, the fewest runs, a reference that catches a drop on
// every host, rank 0's host, and the command line's statuses and drain line.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_health.h"
#include "host_lists.h"
#include "drain_reasons_renderer.h"
#include "host_reference.h"
#include "reference_set.h"
#include "result_parser.h"
#include "support/report_files.h"
#include "text_renderer.h"

using namespace test_support;
using benchreport::HostCheckOptions;
using benchreport::HostHealth;
using benchreport::HostRates;
using benchreport::ResultFile;

namespace {

ResultFile membench_run(const std::string& name, int ranks, const Rates& rates,
                        const HostOfRank& hosts = node_of_rank) {
  return benchreport::parse_result_file(name, membench_file(ranks, rates, hosts));
}

// The same run `n` times, under names of their own.
std::vector<ResultFile> runs_of(int n, int ranks, const Rates& rates,
                                const HostOfRank& hosts = node_of_rank) {
  std::vector<ResultFile> files;
  for (int i = 0; i < n; ++i)
    files.push_back(membench_run("run" + std::to_string(i) + ".txt", ranks, rates, hosts));
  return files;
}

// The host's row in the first workload of the first program; fails when it has none.
const HostRates& row_of(const HostHealth& health, const std::string& host) {
  const auto& hosts = health.programs.at(0).workloads.at(0).hosts;
  const auto it =
      std::find_if(hosts.begin(), hosts.end(), [&](const HostRates& h) { return h.host == host; });
  if (it == hosts.end()) throw std::runtime_error("no row of " + host);
  return *it;
}

std::string reference_document(const std::string& entries) {
  return R"({"format": "benchreport-reference/1", "references": [)" + entries + "]}";
}

}  // namespace

TEST(HostLists, NaturalOrderComparesNumbersByValue) {
  const struct {
    const char *a, *b;
    bool less;
  } cases[] = {
      {"node2", "node10", true},
      {"node10", "node2", false},
      {"node1", "node1", false},
      {"cn1", "cn001", true},
      {"cn001", "cn1", false},
      {"cn009", "cn010", true},
      {"node1", "node1a", true},
      {"a", "b", true},
      {"node9.r2", "node9.r10", true},
      {"rack2-n3", "rack10-n1", true},
      {"", "a", true},
      {"99999999999999999999", "1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(benchreport::natural_less(c.a, c.b), c.less) << c.a << " < " << c.b;
  std::vector<std::string> hosts{"node10", "node2", "node1", "login", "node11"};
  std::sort(hosts.begin(), hosts.end(), benchreport::natural_less);
  EXPECT_EQ(hosts, (std::vector<std::string>{"login", "node1", "node2", "node10", "node11"}));
}

TEST(HostLists, SlurmHostListFoldsFinalNumbersKeepingTheirPadding) {
  const struct {
    std::vector<std::string> names;
    const char* list;
  } cases[] = {
      {{"node3"}, "node3"},
      {{"node18", "node3", "node17"}, "node[3,17-18]"},
      {{"cn003", "cn001", "cn002"}, "cn[001-003]"},
      {{"cn099", "cn100", "cn101"}, "cn[099-101]"},
      {{"node9", "node10"}, "node[9-10]"},
      {{"cn9", "cn010"}, "cn[9,010]"},
      {{"node1", "node1", "node2"}, "node[1-2]"},
      {{"login", "node2", "gpu1", "node1"}, "gpu1,login,node[1-2]"},
      // Numbers only at the end fold: fully qualified names stay whole.
      {{"cn002.r00.example.edu", "cn001.r00.example.edu"},
       "cn001.r00.example.edu,cn002.r00.example.edu"},
      {{"node-1", "node-2", "node-4"}, "node-[1-2,4]"},
      {{"7", "8"}, "[7-8]"},
  };
  for (const auto& c : cases) EXPECT_EQ(benchreport::slurm_host_list(c.names), c.list) << c.list;
}

TEST(HostLists, PlainHostNamesAreLettersDigitsDashesAndDots) {
  for (const char* name : {"node1", "cn001.r00.hpc.example-university.edu", "A-9", "x"})
    EXPECT_TRUE(benchreport::is_plain_host_name(name)) << name;
  for (const char* name : {"", "rack 3 / gpu-07", "node1;reboot", "n$(id)", "n`id`", "node_1",
                           "n\"1", "n\n1", "n\xc3\xa9"})
    EXPECT_FALSE(benchreport::is_plain_host_name(name)) << name;
}

TEST(HostReferences, ReadsEntriesAndRefusesWhatIsNotOne) {
  const auto refs = benchreport::parse_host_references(
      "ref.json",
      reference_document(R"({"program": "membench", "ranks": 6, "workload": "Low speeds:",
                             "rate": 6e7, "lower": -0.1})"));
  ASSERT_EQ(refs.references.size(), 1u);
  const benchreport::HostReference* r = refs.find("membench", 6, "Low speeds:");
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r->bound(), 5.4e7);
  EXPECT_EQ(refs.find("membench", 4, "Low speeds:"), nullptr);
  EXPECT_EQ(refs.find("procbench", 6, "Low speeds:"), nullptr);

  const std::string good = R"("program": "membench", "ranks": 6, "workload": "Low speeds:")";
  const struct {
    std::string text;
    const char* says;
  } bad[] = {
      {"{", "not JSON"},
      {R"({"references": []})", "not of format"},
      {R"({"format": "benchreport-reference/3", "references": []})", "not of format"},
      // /1 knows no build or phase.
      {reference_document("{" + good + R"(, "rate": 1, "lower": 0, "phase": "workers"})"),
       "unknown field \"phase\""},
      {R"({"format": "benchreport-reference/1"})", "no list \"references\""},
      {R"({"format": "benchreport-reference/1", "references": [], "extra": 1})", "unknown field"},
      {reference_document("3"), "reference 1 is not an object"},
      {reference_document("{" + good + R"(, "rate": 1, "lower": -0.1, "upper": 0.1})"),
       "unknown field \"upper\""},
      {reference_document("{" + good + R"(, "rate": 1})"), "has no \"lower\""},
      {reference_document(
           R"({"program": "netbench", "ranks": 6, "workload": "Low speeds:", "rate": 1, "lower": 0})"),
       "\"program\""},
      {reference_document(
           R"({"program": "membench", "ranks": 1, "workload": "Low speeds:", "rate": 1, "lower": 0})"),
       "\"ranks\""},
      {reference_document(
           R"({"program": "membench", "ranks": 2.5, "workload": "Low speeds:", "rate": 1, "lower": 0})"),
       "\"ranks\""},
      {reference_document(
           R"({"program": "membench", "ranks": 6, "workload": "Low speeds", "rate": 1, "lower": 0})"),
       "\"workload\""},
      // Effective Frequency has no line per worker: no host to judge.
      {reference_document(R"({"program": "procbench", "ranks": 6,
                              "workload": "Effective Frequency.", "rate": 1, "lower": 0})"),
       "\"workload\""},
      {reference_document("{" + good + R"(, "rate": 0, "lower": -0.1})"), "\"rate\""},
      {reference_document("{" + good + R"(, "rate": "60", "lower": -0.1})"), "\"rate\""},
      {reference_document("{" + good + R"(, "rate": 1, "lower": -1})"), "\"lower\""},
      {reference_document("{" + good + R"(, "rate": 1, "lower": 0.1})"), "\"lower\""},
      {reference_document("{" + good + R"(, "rate": 1, "lower": 0}, {)" + good +
                          R"(, "rate": 2, "lower": 0})"),
       "reference 2 repeats membench with 6 ranks"},
  };
  for (const auto& c : bad) {
    try {
      benchreport::parse_host_references("ref.json", c.text);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const benchreport::InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("ref.json: ", 0), 0u) << e.what();
    }
  }
}

TEST(HostHealth, ThresholdAndFewestRunsDecideWhatIsFlagged) {
  // Six ranks on three hosts; node2's ranks (2 and 3) at 51 against 60: 85 % of the median.
  const auto files = runs_of(
      3, 6, [](int, int r) { return r == 2 || r == 3 ? 51.0 : 60.0; },
      [](int r) { return "node" + std::to_string(r / 2 + 1); });
  EXPECT_TRUE(row_of(benchreport::check_hosts(files), "node2").flagged);
  const HostHealth lower = benchreport::check_hosts(files, {0.8, 1, nullptr});
  EXPECT_FALSE(row_of(lower, "node2").flagged);
  EXPECT_EQ(row_of(lower, "node2").runs_below, 0u);
  EXPECT_FALSE(lower.any_flagged());
  EXPECT_EQ(row_of(benchreport::check_hosts(files, {0.86, 1, nullptr}), "node2").runs_below, 3u);
  // Exactly at the threshold (51 / 60 is 0.85 to the last bit) is not below it.
  const HostHealth at = benchreport::check_hosts(files, {0.85, 1, nullptr});
  EXPECT_FALSE(row_of(at, "node2").flagged);
  EXPECT_EQ(row_of(at, "node2").runs_below, 0u);

  // Fewer runs than asked: nothing flagged, and the text says why.
  const HostHealth too_few = benchreport::check_hosts({files[0]}, {0.9, 3, nullptr});
  EXPECT_FALSE(too_few.programs[0].judged);
  EXPECT_FALSE(too_few.any_flagged());
  EXPECT_DOUBLE_EQ(row_of(too_few, "node2").median, 0.85);
  expect_holds(benchreport::to_text(too_few),
               {"too few runs to flag a host: 1 run, --min-runs 3\n",
                "flagged hosts (median below 90 % of their runs' median worker): none\n"});
  // Enough for --min-runs, too few to tell noise: flagged with a note.
  const HostHealth two = benchreport::check_hosts({files[0], files[1]}, {0.9, 2, nullptr});
  EXPECT_TRUE(two.any_flagged());
  expect_holds(benchreport::to_text(two),
               {"note: 2 runs cannot tell a slow host from noise; give 3 or more\n"});
  EXPECT_EQ(benchreport::to_text(benchreport::check_hosts(files)).find("note:"), std::string::npos);
}

TEST(HostHealth, AReferenceCatchesADropOnEveryHost) {
  // Every worker at 50 against an expected 60, 10 % allowed: no host is slow against the others.
  const auto files = runs_of(3, 4, [](int, int) { return 50.0; });
  EXPECT_FALSE(benchreport::check_hosts(files).any_flagged());
  const auto refs = benchreport::parse_host_references(
      "ref.json", reference_document(R"({"program": "membench", "ranks": 4,
                             "workload": "Power of Memory Allocation.", "rate": 6e7, "lower": -0.1},
                            {"program": "membench", "ranks": 4, "workload": "Low speeds:",
                             "rate": 5.5e7, "lower": -0.1})"));
  const HostHealth health = benchreport::check_hosts(files, {0.9, 1, &refs});
  const auto& p = health.programs.at(0);
  ASSERT_EQ(p.flagged.size(), 3u);
  for (const auto& f : p.flagged)
    EXPECT_EQ(f.below_reference, std::vector<std::string>{"Power of Memory Allocation."}) << f.host;
  const HostRates& node1 = row_of(health, "node1");
  ASSERT_TRUE(node1.reference);
  EXPECT_DOUBLE_EQ(node1.reference->median, 50.0 / 60);
  // 50 against 55 is within its 10 %: Low speeds: flags no host; High speeds: has no reference.
  EXPECT_FALSE(p.workloads[1].hosts[0].flagged);
  EXPECT_FALSE(p.workloads[1].hosts[0].reference->below);
  EXPECT_FALSE(p.workloads[2].hosts[0].reference);
  EXPECT_EQ(p.slurm_hosts, "node[1-3]");
  expect_holds(benchreport::to_text(health),
               {"  reference with 4 ranks: 60 ", " a worker, lower bound -10 %\n",
                "  node1: Power of Memory Allocation. (below its reference)\n"});
  // A reference of another rank count covers none of these runs.
  const auto other = benchreport::parse_host_references(
      "ref.json", reference_document(R"({"program": "membench", "ranks": 8,
                             "workload": "Low speeds:", "rate": 6e7, "lower": 0})"));
  const HostHealth uncovered = benchreport::check_hosts(files, {0.9, 1, &other});
  EXPECT_FALSE(uncovered.any_flagged());
  EXPECT_TRUE(uncovered.any_unjudged()) << "the one reference of membench judged nothing";
  ASSERT_EQ(uncovered.unused_references.size(), 1u);
  EXPECT_EQ(uncovered.unused_references[0].ranks, 8);
}

TEST(HostHealth, RankZerosHostIsJudgedOnItsWorkersOrItsSinglePhase) {
  TempDir dir;
  // One rank per host: rank 0's host runs no worker, judged on rank 0's single phase (30 against
  // the median worker 60: 50 %).
  const auto one_a_host = write_runs_with_records(
      dir, "alone", {membench_run_files(4, [](int, int r) { return r == 0 ? 30.0 : 60.0; })});
  const HostHealth alone =
      benchreport::check_hosts(benchreport::read_result_files({dir.path() + "/" + one_a_host[0]}));
  const HostRates& node0 = row_of(alone, "node0");
  EXPECT_TRUE(node0.single_phase);
  EXPECT_EQ(node0.ranks, 1u);
  EXPECT_DOUBLE_EQ(node0.median, 0.5);
  EXPECT_TRUE(node0.flagged);
  EXPECT_FALSE(row_of(alone, "node1").single_phase);
  expect_holds(benchreport::to_text(alone), {"(rank 0's single phase, no worker on this host)"});

  // Two ranks a host: rank 0's host is judged on rank 1 alone, whatever rank 0's single phase.
  const auto shared =
      write_runs_with_records(dir, "shared",
                              {membench_run_files(
                                  4, [](int, int r) { return r == 0 ? 30.0 : 60.0; }, {},
                                  [](int r) { return "node" + std::to_string(r / 2); })});
  const HostHealth both =
      benchreport::check_hosts(benchreport::read_result_files({dir.path() + "/" + shared[0]}));
  EXPECT_FALSE(row_of(both, "node0").single_phase);
  EXPECT_EQ(row_of(both, "node0").ranks, 1u);
  EXPECT_FALSE(both.any_flagged());

  // Without a record or the programs' file name, rank 0's host is not known.
  EXPECT_THROW(
      row_of(benchreport::check_hosts(runs_of(1, 4, [](int, int) { return 60.0; })), "node0"),
      std::runtime_error);
}

TEST(HostHealth, HostsInNaturalOrder) {
  const auto files = runs_of(1, 13, [](int, int) { return 60.0; });
  const HostHealth health = benchreport::check_hosts(files);
  std::vector<std::string> order;
  for (const HostRates& h : health.programs.at(0).workloads.at(0).hosts) order.push_back(h.host);
  EXPECT_EQ(order,
            (std::vector<std::string>{"node1", "node2", "node3", "node4", "node5", "node6", "node7",
                                      "node8", "node9", "node10", "node11", "node12"}));
}

TEST(BenchreportHosts, CommandLineOptionsStatusesAndDrainLine) {
  TempDir dir;
  // Ranks 3, 17 and 18 and the one on a host with a space are slow, in three runs.
  const auto hosts = [](int r) {
    return r == 5 ? std::string("bad host") : "node" + std::to_string(r);
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    // Rank 0's single phase tells the runs apart; it judges no host here.
    const auto slow = [i](int, int r) {
      return r == 0 ? 60.0 + i : r == 3 || r == 17 || r == 18 || r == 5 ? 30.0 : 60.0;
    };
    texts.push_back(membench_file(20, slow, hosts));
  }
  const auto names = write_runs(dir, "run", texts);

  JobResult r = run_benchreport(concat({"hosts"}, names), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.err;
  expect_holds(r.out, {"as a Slurm host list: node[3,17-18]\n",
                       "  scontrol update nodename=node[3,17-18] state=drain "
                       "reason=\"benchreport hosts: slow in membench\"\n",
                       "not plain host names, left out of the Slurm host list: \"bad host\"\n"});
  EXPECT_EQ(r.out.find("nodename=bad"), std::string::npos);

  // Too few runs to judge: not a pass.
  r = run_benchreport(concat({"hosts", "--min-runs", "4"}, names), dir.path());
  EXPECT_EQ(r.exit_status, 5) << r.err;
  expect_holds(r.out, {"too few runs to flag a host: 3 runs, --min-runs 4\n"});
  r = run_benchreport(concat({"hosts", "--threshold", "40", "--json"}, names), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_holds(r.out, {"\"threshold\": 0.4,"});

  write(dir.path() + "/bad.json", reference_document("{}"));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--reference", "bad.json"}, "bad.json: reference 1 has no"},
      {{"--reference", "missing.json"}, "missing.json: cannot be read"},
      {{"--threshold", "0"}, "--threshold"},
      {{"--threshold", "101"}, "--threshold"},
      {{"--min-runs", "0"}, "--min-runs"},
  };
  for (const auto& c : refused) {
    r = run_benchreport(concat(concat({"hosts"}, c.args), names), dir.path());
    EXPECT_EQ(r.exit_status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  // Every host at 30 against its reference of 60: all flagged, exit status 3.
  write(dir.path() + "/ref.json",
        reference_document(R"({"program": "membench", "ranks": 4, "workload": "Low speeds:",
                               "rate": 6e7, "lower": -0.2})"));
  const auto even = write_runs(dir, "even", {membench_file(4, [](int, int) { return 30.0; })});
  r = run_benchreport(concat({"hosts", "--reference", "ref.json"}, even), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.err;
  expect_holds(r.out, {"as a Slurm host list: node[1-3]\n"});
}

// With too few runs of a program to judge, or references for it of which none covers its runs
// (each named on standard error), hosts cannot pass: exit status 5, unless another program's
// host is flagged, which is a finding and wins. A reference that covers nothing is named always.
TEST(BenchreportHosts, TooFewRunsOfAProgramExitFiveUnlessAHostIsFlagged) {
  TempDir dir;
  std::vector<std::string> slow;
  for (int i = 0; i < 3; ++i)
    slow.push_back(membench_file(4, [=](int, int r) {
      return r == 0 ? 60.0 + i : r == 2 ? 30.0 : 60.0;
    }));
  const auto membench_runs = write_runs(dir, "mem", slow);
  const auto procbench_run =
      write_runs(dir, "proc",
                 {synthetic_result_file(
                     procbench, 4, [](int, int) { return 1.0; }, node_of_rank)});
  // membench's references are of 8 ranks, its runs of 4: a typo that would turn the check off.
  const std::string entry = R"({"program": "membench", "ranks": 8, "workload": "Low speeds:",
                               "rate": 6e7, "lower": -0.1})";
  write(dir.path() + "/eight.json", reference_document(entry));
  write(dir.path() + "/both.json",
        reference_document(entry + R"(, {"program": "membench", "ranks": 4,
                           "workload": "Low speeds:", "rate": 6e7, "lower": -0.1})"));
  const std::string unused =
      "benchreport: eight.json: the reference of membench with 8 ranks in \"Low speeds:\" "
      "matches no run given: no host was checked against it\n";
  const std::string unjudged =
      "benchreport: membench: no reference of eight.json matches its runs: could not judge its "
      "hosts against one\n";
  const std::string too_few =
      "hosts in 1 run of procbench, each rank's rate against the median worker of its run\ntoo "
      "few runs to flag a host: 1 run, --min-runs 2\n";
  const auto healthy_membench =
      write_runs(dir, "even", {membench_file(4, [](int, int) { return 60.0; })});
  const std::vector<std::string> eight = {"hosts", "--reference", "eight.json"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_status;
    std::string err, out;  // out: a part of it
  } cases[] = {
      {"OnlyTooFew", concat({"hosts", "--min-runs", "2"}, procbench_run), 5, "", too_few},
      {"TooFewBesideAFlaggedHost",
       concat(concat({"hosts", "--min-runs", "2"}, membench_runs), procbench_run), 3, "", too_few},
      {"EnoughRunsAndHealthy", concat({"hosts"}, procbench_run), 0, "", ""},
      {"NoReferenceCoversItsRuns", concat(eight, healthy_membench), 5, unused + unjudged, ""},
      {"NoReferenceCoversItsRunsBesideAFlaggedHost", concat(eight, membench_runs), 3,
       unused + unjudged, ""},
      {"AReferenceOfAProgramNotGiven", concat(eight, procbench_run), 0, unused, ""},
      {"AnotherReferenceCoversItsRuns",
       concat({"hosts", "--reference", "both.json"}, healthy_membench), 0,
       replaced(unused, "eight.json", "both.json"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JobResult r = run_benchreport(c.args, dir.path());
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (!c.out.empty()) expect_holds(r.out, {c.out});
  }
}

namespace {

std::string reference_2_document(const std::string& entries) {
  return R"({"format": "benchreport-reference/2", "references": [)" + entries + "]}";
}

// A build as the synthetic records state it (RunSetUp's defaults), with one compiler.
std::string build_json(const std::string& compiler = "GNU 12.2.0") {
  return R"({"compiler": ")" + compiler + R"(", "kernel_flags": "-O2", "build_type": "Release",
             "mpi_library": "Open MPI v4.1.4, package: Debian OpenMPI, ident: 4.1.4",
             "iterations": [{"workload": "Power of Memory Allocation.", "iterations": 1000},
                            {"workload": "Low speeds:", "iterations": 1000},
                            {"workload": "High speeds:", "iterations": 1000}]})";
}

// Six ranks on node1, rank r on CPU r (rank 3 on CPUs 8-11), with records of `iterations`.
RunSetUp one_node_set_up() {
  RunSetUp s;
  s.iterations = 1000;
  s.cpus = [](int r) -> std::optional<std::string> {
    return r == 3 ? "8-11" : std::to_string(r);
  };
  return s;
}
std::string on_node1(int) { return "node1"; }

}  // namespace

TEST(HostReferences, VersionTwoAddsBuildAndPhase) {
  const auto refs = benchreport::parse_host_references(
      "ref.json",
      reference_2_document(R"({"program": "membench", "ranks": 6, "workload": "Low speeds:",
                               "rate": 6e7, "lower": -0.1, "runs": 5, "phase": "single_phase",
                               "build": )" +
                           build_json() + R"(},
                              {"program": "membench", "ranks": 6, "workload": "Low speeds:",
                               "rate": 6e7, "lower": -0.1})"));
  ASSERT_EQ(refs.references.size(), 2u);
  EXPECT_EQ(refs.references[0].phase, benchreport::ReferencePhase::single_phase);
  ASSERT_TRUE(refs.references[0].build);
  EXPECT_EQ(refs.references[0].build->compiler, "GNU 12.2.0");
  EXPECT_EQ(refs.references[0].runs, 5u);
  EXPECT_EQ(refs.references[1].phase, benchreport::ReferencePhase::workers);
  EXPECT_FALSE(refs.references[1].build);

  const std::string good = R"("program": "membench", "ranks": 6, "workload": "Low speeds:",
                              "rate": 1, "lower": 0)";
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {reference_2_document("{" + good + R"(, "phase": "both"})"), "\"phase\""},
      {reference_2_document("{" + good + R"(, "build": {"compiler": null}})"),
       "\"build\" has no"},
      {reference_2_document("{" + good + R"(, "build": )" +
                            replaced(build_json(), "\"iterations\": 1000}", "\"iterations\": 0}") + "}"),
       "\"iterations\" is not a list"},
      {reference_2_document("{" + good + R"(, "runs": 0})"), "\"runs\""},
      {reference_2_document("{" + good + "}, {" + good + "}"), "reference 2 repeats"},
      {reference_2_document("{" + good + R"(, "relative_lower": -1})"), "\"relative_lower\" is not"},
      {reference_2_document("{" + good + R"(, "relative_lower": 0.1})"), "\"relative_lower\" is not"},
      {reference_2_document("{" + good + R"(, "phase": "single_phase", "relative_lower": -0.1})"),
       "\"relative_lower\" is of workers"},
      {reference_document("{" + good + R"(, "relative_lower": -0.1})"),
       "unknown field \"relative_lower\""},
  };
  for (const auto& c : cases) {
    try {
      benchreport::parse_host_references("ref.json", c.text);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const benchreport::InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // One entry of a build and one of any build are two references, not a repeat.
  EXPECT_NO_THROW(benchreport::parse_host_references(
      "ref.json",
      reference_2_document("{" + good + R"(, "build": )" + build_json() + "}, {" + good + "}")));
}

// Five runs of four ranks: run i's workers at 60 + i, 62 + i and 64 + i, its rank 0's single
// phase at 70 + i, in every workload.
std::vector<RunFiles> five_good_runs(const RunSetUp& set_up = one_node_set_up()) {
  std::vector<RunFiles> runs;
  for (int i = 0; i < 5; ++i)
    runs.push_back(membench_run_files(
        4, [i](int, int r) { return r == 0 ? 70.0 + i : 58.0 + 2 * r + i; }, set_up));
  return runs;
}

TEST(BenchreportReference, MedianAndBoundFromTheRunsSpread) {
  TempDir dir;
  const auto names = write_runs_with_records(dir, "good", five_good_runs());
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(dir.path() + "/" + n);
  const benchreport::ReferenceSet set =
      benchreport::make_references(benchreport::read_result_files(paths));
  // Three workloads, each with workers and a single phase.
  ASSERT_EQ(set.references.size(), 6u);
  const benchreport::HostReference& workers = set.references[2];
  EXPECT_EQ(workers.workload, "Low speeds:");
  EXPECT_EQ(workers.phase, benchreport::ReferencePhase::workers);
  EXPECT_EQ(workers.ranks, 4);
  EXPECT_EQ(workers.runs, 5u);
  ASSERT_TRUE(workers.build);
  EXPECT_EQ(workers.build->compiler, "GNU 12.2.0");
  // The runs' medians 62..66: 64. The 15 rates 60..68 have the median 64 and the median
  // deviation 2, so the spread's bound 64 - 4 * 1.4826 * 2 = 52.1392, below the slowest, 60.
  EXPECT_NEAR(workers.rate, 64e6, 64e6 * 1e-6);
  EXPECT_NEAR(workers.lower, -4 * 1.4826 * 2 / 64, 2e-6);
  EXPECT_LE(workers.bound(), 64e6 * (1 - 4 * 1.4826 * 2 / 64) * (1 + 1e-9));
  // Each worker over its run's median worker: 2 / (62 + i) either side of 1, five at 1; the
  // deviations' median 2 / 65, so 1 - 4 * 1.4826 * 2 / 65, below the slowest share, 60 / 62.
  ASSERT_TRUE(workers.relative_lower);
  EXPECT_NEAR(*workers.relative_lower, -4 * 1.4826 * 2 / 65, 2e-6);
  // Single phases 70..74: median 72, deviation 1: the spread's 72 - 5.9304 is above 15 % below
  // the rate, which is the bound then.
  const benchreport::HostReference& single = set.references[3];
  EXPECT_EQ(single.phase, benchreport::ReferencePhase::single_phase);
  EXPECT_NEAR(single.rate, 72e6, 72e6 * 1e-6);
  EXPECT_NEAR(single.lower, -0.15, 2e-6);
  EXPECT_FALSE(single.relative_lower);
  EXPECT_TRUE(set.too_wide.empty());

  // When the slowest rank is below the spread's bound, the bound is the slowest.
  auto runs = five_good_runs();
  runs[4] = membench_run_files(
      4, [](int, int r) { return r == 0 ? 74.0 : r == 1 ? 50.0 : 58.0 + 2 * r + 4; },
      one_node_set_up());
  const auto slow = write_runs_with_records(dir, "slowest", runs);
  paths.clear();
  for (const auto& n : slow) paths.push_back(dir.path() + "/" + n);
  const auto with_slowest = benchreport::make_references(benchreport::read_result_files(paths));
  EXPECT_NEAR(with_slowest.references[2].bound(), 50e6, 50e6 * 1e-5);
  EXPECT_LE(with_slowest.references[2].bound(), 50e6 * (1 + 1e-9));
  // Workers alike to the last digit: no spread, the slowest at the rate; the bound lies 15 %
  // below.
  std::vector<RunFiles> alike;
  for (int i = 0; i < 5; ++i)
    alike.push_back(membench_run_files(
        4, [i](int, int r) { return r == 0 ? 70.0 + i : 60.0; }, one_node_set_up()));
  const auto alike_names = write_runs_with_records(dir, "alike", alike);
  paths.clear();
  for (const auto& n : alike_names) paths.push_back(dir.path() + "/" + n);
  for (const auto& r : benchreport::make_references(benchreport::read_result_files(paths)).references) {
    EXPECT_NEAR(r.lower, -0.15, 2e-6) << r.workload;
    // Within a run they differ in nothing, and no allowance widens that.
    if (r.phase == benchreport::ReferencePhase::workers) {
      EXPECT_EQ(r.relative_lower, 0) << r.workload;
    }
  }
}

// What reference writes, hosts reads: the runs it was made from pass, a run 25 % slower is below
// it, another build is not judged by it. Too few runs, and a spread too wide, are said.
TEST(BenchreportReference, RoundTripThroughHosts) {
  TempDir dir;
  const auto good = write_runs_with_records(dir, "good", five_good_runs());
  JobResult r = run_benchreport(concat({"reference", "-o", "ref.json"}, good), dir.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run_benchreport(concat({"hosts", "--each-rank", "--reference", "ref.json"}, good), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");

  // Every rate of a run a quarter lower than the middle good run's.
  const auto slower = write_runs_with_records(
      dir, "slower",
      {membench_run_files(
          4, [](int, int r) { return 0.75 * (r == 0 ? 72.0 : 60.0 + 2 * r); }, one_node_set_up())});
  r = run_benchreport(concat({"hosts", "--reference", "ref.json"}, slower), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
  expect_holds(r.out, {"  node1: High speeds: (below its reference), Low speeds: (below its "
                       "reference), Power of Memory Allocation. (below its reference)\n"});

  // Another compiler's runs: no entry matches, each is named, and the hosts are not judged.
  RunSetUp other = one_node_set_up();
  other.compiler = "GNU 13.1.0";
  const auto other_build = write_runs_with_records(dir, "other", {five_good_runs(other)[0]});
  r = run_benchreport(concat({"hosts", "--reference", "ref.json"}, other_build), dir.path());
  EXPECT_EQ(r.exit_status, 5) << r.out << r.err;
  expect_holds(r.err, {"ref.json: the reference of membench with 4 ranks in \"Low speeds:\", of "
                       "the build of compiler GNU 12.2.0, kernel flags -O2",
                       "membench: no reference of ref.json matches its runs"});

  // Too few runs: refused, naming the group and both counts.
  r = run_benchreport(concat({"reference"}, {good[0], good[1], good[2], good[3]}), dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  expect_holds(r.err, {"reference: membench 2022.02.17 with 4 ranks", ": 4 runs, a reference needs 5 or more"});

  // A rank at half the others' in a run: the bound cannot catch a drop of 25 %, said, and written.
  auto wide = five_good_runs();
  wide[0] = membench_run_files(
      4, [](int, int r) { return r == 0 ? 70.0 : r == 1 ? 30.0 : 58.0 + 2 * r; },
      one_node_set_up());
  const auto wide_names = write_runs_with_records(dir, "wide", wide);
  r = run_benchreport(concat({"reference"}, wide_names), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_holds(r.err, {"\"Power of Memory Allocation.\" workers: the runs' spread puts the lower "
                       "bound at ",
                       "a drop of 25 % would not be caught"});
  expect_holds(r.out, {"\"format\": \"benchreport-reference/2\""});
}

TEST(BenchreportHosts, EachRankNamesSlowRanksAndTheirCpus) {
  TempDir dir;
  // Rank 3 (CPUs 8-11) at 70.5 % of the others in Low speeds: its host's median is 100 %.
  const auto slow = write_runs_with_records(
      dir, "slow",
      {membench_run_files(
          6, [](int w, int r) { return w == 1 && r == 3 ? 0.705 * 60 : 60.0; }, one_node_set_up(),
          on_node1)});
  JobResult r = run_benchreport(concat({"hosts"}, slow), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out;
  r = run_benchreport(concat({"hosts", "--each-rank"}, slow), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.out;
  expect_holds(r.out, {"  slow ranks:\n    node1 rank 3 (CPUs 8-11): 70 % of its runs' median "
                       "worker (slow), 1 run\n",
                       "  node1: Low speeds:\n"});
  r = run_benchreport(concat({"hosts", "--each-rank", "--json"}, slow), dir.path());
  expect_holds(r.out, {"\"each_rank\": true", "\"cpus\": \"8-11\"", "\"below_run\": true"});

  // A healthy run flags nothing.
  const auto healthy = write_runs_with_records(
      dir, "healthy",
      {membench_run_files(
          6, [](int, int r) { return 60.0 + r * 0.5; }, one_node_set_up(), on_node1)});
  r = run_benchreport(concat({"hosts", "--each-rank"}, healthy), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out.find("slow ranks"), std::string::npos);

  // Rank 0's single phase at 75.5 % of its reference of 60, 10 % allowed.
  write(dir.path() + "/single.json",
        reference_2_document(R"({"program": "membench", "ranks": 6, "workload": "High speeds:",
                                 "phase": "single_phase", "rate": 6e7, "lower": -0.1})"));
  const auto single = write_runs_with_records(
      dir, "single",
      {membench_run_files(
          6, [](int w, int r) { return w == 2 && r == 0 ? 0.755 * 60 : 60.0; }, one_node_set_up(),
          on_node1)});
  r = run_benchreport(concat({"hosts", "--each-rank", "--reference", "single.json"}, single),
                      dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
  expect_holds(r.out, {"    node1 rank 0's single phase (CPU 0): 75 % of the reference (below its "
                       "bound), 1 run\n"});
  r = run_benchreport(
      concat({"hosts", "--each-rank", "--drain-reasons", "--reference", "single.json"}, single),
      dir.path());
  EXPECT_EQ(r.out, "node1\tmembench High speeds: single phase 75 % of the reference on CPU 0\n");
}

// A node check's noise: its reference's healthy spread lowers a workload's threshold, and
// --best-run judges each rank by its best run, so that a rank slow in two runs of three, or a
// High speeds worker at 70 % where healthy workers reach 60 %, drains nothing; a rank slow in
// every run, or below the spread, still does.
TEST(BenchreportHosts, AReferencesSpreadAndTheBestRunPassOverHealthyNoise) {
  TempDir dir;
  write(dir.path() + "/ref.json",
        reference_2_document(R"({"program": "membench", "ranks": 6, "workload": "High speeds:",
                                 "rate": 6e7, "lower": -0.5, "relative_lower": -0.4},
                                {"program": "membench", "ranks": 6, "workload": "Low speeds:",
                                 "rate": 6e7, "lower": -0.15})"));
  // Per run, workload and rank, the share of 60 a rank reaches.
  using Shares = std::function<double(int run, int workload, int rank)>;
  const struct {
    const char* name;
    Shares shares;
    std::vector<std::string> args;
    int exit_status;
    std::string out;
  } cases[] = {
      {"HighSpeedsWithinTheSpread", [](int, int w, int r) { return w == 2 && r == 2 ? 0.705 : 1; },
       {}, 0, ""},
      {"HighSpeedsBelowTheSpread", [](int, int w, int r) { return w == 2 && r == 2 ? 0.555 : 1; },
       {}, 3, "node1\tmembench High speeds: 55 % of the node's median worker on CPU 2\n"},
      // Without a reference High speeds has the hosts' threshold, 90 %.
      {"NoReferenceNoSpread", [](int, int w, int r) { return w == 2 && r == 2 ? 0.705 : 1; },
       {"--no-reference"}, 3, "node1\tmembench High speeds: 70 % of the node's median worker on CPU 2\n"},
      {"SlowInTwoRunsOfThree",
       [](int run, int w, int r) { return run < 2 && w == 1 && r == 3 ? 0.705 : 1; }, {}, 3,
       "node1\tmembench Low speeds: 70 % of the node's median worker on CPUs 8-11\n"},
      {"SlowInTwoRunsOfThreeBestRun",
       [](int run, int w, int r) { return run < 2 && w == 1 && r == 3 ? 0.705 : 1; },
       {"--best-run"}, 0, ""},
      {"SlowInEveryRunBestRun",
       [](int run, int w, int r) { return w == 1 && r == 3 ? 0.705 + 0.01 * run : 1; },
       {"--best-run"}, 3,
       "node1\tmembench Low speeds: 72 % of the node's median worker on CPUs 8-11\n"},
      // A load that moves: another rank at half in each run, no rank slow in every run.
      {"MovingLoadBestRun", [](int run, int w, int r) { return w == 1 && r == run + 1 ? 0.505 : 1; },
       {"--best-run"}, 3,
       "node1\tmembench Low speeds: 50 % of its runs' median worker on another CPU in each run\n"},
      // Below the reference's bound, 85 %, and within the threshold of the others, 90 %.
      {"MovingLoadBelowTheReferenceBestRun",
       [](int run, int w, int r) { return w == 1 && r == run + 1 ? 0.805 : 1; },
       {"--best-run", "--threshold", "80"}, 3,
       "node1\tmembench Low speeds: 80 % of the reference on another CPU in each run\n"},
      // The whole node slowed in two runs of three, then in all three.
      {"NodeSlowInTwoRunsBestRun", [](int run, int w, int) { return run < 2 && w == 1 ? 0.705 : 1; },
       {"--best-run"}, 0, ""},
      {"NodeSlowInEveryRunBestRun", [](int, int w, int r) { return w == 1 && r == 1 ? 0.705 : w == 1 ? 0.755 : 1; },
       {"--best-run"}, 3,
       "node1\tmembench Low speeds: 70 % of the reference on CPU 1; membench Low speeds: 75 % of "
       "the reference on CPU 2; membench Low speeds: 75 % of the reference on CPUs 8-11\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RunFiles> runs;
    // Each run a thousandth apart: runs alike to the last figure are copies of one run.
    for (int run = 0; run < 3; ++run)
      runs.push_back(membench_run_files(
          6, [&](int w, int r) { return 60.0 * (1 + 0.001 * run) * c.shares(run, w, r); },
          one_node_set_up(), on_node1));
    const auto names = write_runs_with_records(dir, "case" + std::to_string(n++), runs);
    std::vector<std::string> args = {"hosts", "--each-rank", "--drain-reasons"};
    bool reference = true;
    for (const std::string& a : c.args) {
      if (a == "--no-reference")
        reference = false;
      else
        args.push_back(a);
    }
    if (reference) args = concat(args, {"--reference", "ref.json"});
    const JobResult r = run_benchreport(concat(args, names), dir.path());
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // The JSON tells both; --best-run judges ranks, so it needs --each-rank.
  const auto names = write_runs_with_records(
      dir, "json", {membench_run_files(6, [](int, int) { return 60.0; }, one_node_set_up(), on_node1)});
  JobResult r = run_benchreport(
      concat({"hosts", "--each-rank", "--best-run", "--json", "--reference", "ref.json"}, names),
      dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  expect_holds(r.out, {"\"best_run\": true", "\"relative_lower\": -0.4", "\"threshold\": 0.6"});
  r = run_benchreport(concat({"hosts", "--best-run"}, names), dir.path());
  EXPECT_EQ(r.exit_status, 2);
  expect_holds(r.err, {"--best-run requires --each-rank"});
}

TEST(BenchreportHosts, DrainReasonsAreALinePerFlaggedHost) {
  TempDir dir;
  write(dir.path() + "/ref.json",
        reference_document(R"({"program": "membench", "ranks": 6, "workload": "Low speeds:",
                               "rate": 6e7, "lower": -0.2})"));
  // Per workload and rank, the share of 60 a rank reaches; 1 where it does not say.
  using Shares = std::function<double(int workload, int rank)>;
  const struct {
    const char* name;
    Shares shares;
    std::vector<std::string> args;
    int exit_status;
    std::string out;
  } cases[] = {
      {"OneSlowRank", [](int w, int r) { return w == 1 && r == 3 ? 0.705 : 1; }, {}, 3,
       "node1\tmembench Low speeds: 70 % of the node's median worker on CPUs 8-11\n"},
      {"SeveralCpusWorstFirst",
       [](int w, int r) { return w == 1 && r == 2 ? 0.725 : w == 1 && r == 3 ? 0.615 : 1; },
       {},
       3,
       "node1\tmembench Low speeds: 61 % of the node's median worker on CPUs 8-11; membench Low "
       "speeds: 72 % of the node's median worker on CPU 2\n"},
      {"SeveralWorkloads",
       [](int w, int r) { return r == 1 && w == 1 ? 0.805 : r == 1 && w == 2 ? 0.655 : 1; },
       {},
       3,
       "node1\tmembench High speeds: 65 % of the node's median worker on CPU 1; membench Low "
       "speeds: 80 % of the node's median worker on CPU 1\n"},
      // Five findings of 54 to 57 bytes: the first three fit in 200 bytes, a fourth would not.
      {"EveryRankBelowTheReferenceAsManyAsFit",
       [](int w, int r) { return w == 1 && r > 0 ? 0.505 : 1; },
       {"--reference", "ref.json"}, 3,
       "node1\tmembench Low speeds: 50 % of the reference on CPU 1; membench Low speeds: 50 % of "
       "the reference on CPU 2; membench Low speeds: 50 % of the reference on CPUs 8-11\n"},
      {"NothingFlagged", [](int, int) { return 1.0; }, {}, 0, ""},
      {"Unjudged", [](int w, int r) { return w == 1 && r == 3 ? 0.705 : 1; },
       {"--min-runs", "2"}, 5, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = write_runs_with_records(
        dir, "case" + std::to_string(n++),
        {membench_run_files(
            6, [&](int w, int r) { return 60.0 * c.shares(w, r); }, one_node_set_up(), on_node1)});
    const JobResult r = run_benchreport(
        concat(concat({"hosts", "--each-rank", "--drain-reasons"}, c.args), run), dir.path());
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (!r.out.empty()) {
      EXPECT_LE(r.out.size() - r.out.find('\t') - 2, benchreport::most_reason_bytes);
    }
  }
}

// A wrong result of a rank's own checks comes first in its host's reason, before a slower rank's
// finding: rank 5's High speeds digest is unlike its four alike ranks', and rank 2 is slow.
TEST(BenchreportHosts, DrainReasonsNameAWrongResultFirst) {
  TempDir dir;
  RunFiles run = membench_run_files(
      6, [](int w, int r) { return w == 1 && r == 2 ? 0.705 * 60 : 60.0; }, one_node_set_up(),
      on_node1);
  std::string checks = R"(, "checks": [)";
  for (int r = 1; r < 6; ++r)
    checks += std::string(r > 1 ? ", " : "") + R"({"rank": )" + std::to_string(r) +
              R"(, "cpu_features": "avx2", "math_library": "glibc 2.36", "workloads": [
                  {"title": "High speeds:", "digest": ")" + (r == 5 ? "bb" : "aa") +
              R"(", "wrong_values": null}]})";
  run.record.insert(run.record.rfind('}'), checks + "]");
  const auto names = write_runs_with_records(dir, "wrong", {run});
  const JobResult r =
      run_benchreport(concat({"hosts", "--each-rank", "--drain-reasons"}, names), dir.path());
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(r.out, "node1\tmembench High speeds: wrong result on CPU 5; membench Low speeds: 70 % "
                   "of the node's median worker on CPU 2\n");
}

// hosts --reference-figures: each covered figure's worst rank over its reference, and whether a
// rank is below its bound, flagged or not. Workers of Low speeds at 60 with 20 % allowed, rank
// 0's single phase of High speeds at 60 with 10 %; Power of Memory Allocation. has none.
TEST(BenchreportHosts, ReferenceFiguresAreALinePerCoveredFigure) {
  TempDir dir;
  write(dir.path() + "/ref.json",
        reference_2_document(R"({"program": "membench", "ranks": 6, "workload": "Low speeds:",
                                 "phase": "workers", "rate": 6e7, "lower": -0.2},
                                {"program": "membench", "ranks": 6, "workload": "High speeds:",
                                 "phase": "single_phase", "rate": 6e7, "lower": -0.1})"));
  using Shares = std::function<double(int workload, int rank)>;
  const HostOfRank two_nodes = [](int r) { return r < 3 ? "node1" : "node2"; };
  const struct {
    const char* name;
    int ranks;
    Shares shares;
    HostOfRank hosts;
    int exit_status;
    std::string out;
  } cases[] = {
      {"Healthy", 6, [](int, int) { return 1.0; }, on_node1, 0,
       "node1\tmembench\tLow speeds:\tworkers\t1\t0\n"
       "node1\tmembench\tHigh speeds:\tsingle_phase\t1\t0\n"},
      // 70.5 % is below the bound of 80 %; the worst rank is named, not the host's median.
      {"RankBelowTheBound", 6,
       [](int w, int r) { return w == 1 && r == 3 ? 0.705 : w == 1 && r == 4 ? 0.95 : 1; },
       on_node1, 3,
       "node1\tmembench\tLow speeds:\tworkers\t0.705\t1\n"
       "node1\tmembench\tHigh speeds:\tsingle_phase\t1\t0\n"},
      // 85 %: slow against its run's median worker, but above the reference's bound.
      {"SlowButAboveTheBound", 6, [](int w, int r) { return w == 1 && r == 3 ? 0.85 : 1; },
       on_node1, 3,
       "node1\tmembench\tLow speeds:\tworkers\t0.85\t0\n"
       "node1\tmembench\tHigh speeds:\tsingle_phase\t1\t0\n"},
      {"SinglePhaseBelow", 6, [](int w, int r) { return w == 2 && r == 0 ? 0.85 : 1; }, on_node1, 3,
       "node1\tmembench\tLow speeds:\tworkers\t1\t0\n"
       "node1\tmembench\tHigh speeds:\tsingle_phase\t0.85\t1\n"},
      // Each host its own line; rank 0's single phase belongs to node1.
      {"TwoHosts", 6, [](int w, int r) { return w == 1 && r == 4 ? 0.75 : 1; }, two_nodes, 3,
       "node1\tmembench\tLow speeds:\tworkers\t1\t0\n"
       "node2\tmembench\tLow speeds:\tworkers\t0.75\t1\n"
       "node1\tmembench\tHigh speeds:\tsingle_phase\t1\t0\n"},
      // No entry for 4 ranks: no figure, and could not judge.
      {"NotCovered", 4, [](int, int) { return 1.0; }, on_node1, 5, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = write_runs_with_records(
        dir, "case" + std::to_string(n++),
        {membench_run_files(
            c.ranks, [&](int w, int r) { return 60.0 * c.shares(w, r); }, one_node_set_up(),
            c.hosts)});
    const JobResult r = run_benchreport(
        concat({"hosts", "--each-rank", "--reference-figures", "--reference", "ref.json"}, run),
        dir.path());
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // It needs --each-rank and a reference.
  const auto run = write_runs_with_records(
      dir, "plain", {membench_run_files(6, [](int, int) { return 60.0; }, one_node_set_up())});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"hosts", "--reference-figures", "--reference", "ref.json"},
        std::vector<std::string>{"hosts", "--each-rank", "--reference-figures"}}) {
    const JobResult r = run_benchreport(concat(args, run), dir.path());
    EXPECT_EQ(r.exit_status, 2);
    expect_holds(r.err, {"--reference-figures requires"});
  }
}
