// benchreport hosts as a site uses it: natural order and Slurm host lists of known answers, the
// reference file's format, the threshold, the fewest runs, a reference that catches a drop on
// every host, rank 0's host, and the command line's statuses and drain line.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_health.h"
#include "host_lists.h"
#include "host_reference.h"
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
      {R"({"format": "benchreport-reference/2", "references": []})", "not of format"},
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
