// Each injected fault (support/fault_interposer.cc) in one rank of a real run is named by
// benchreport hosts, with its host, rank and workload, and a healthy run flags nothing: on this
// host (wrong_results_test), and across the three hosts of tests/cluster/cluster.sh
// (wrong_results_cluster_test, THREE_HOSTS), in its text, JSON, metrics gauge and heat map. Both
// under the tree's own MPI.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/mpi_launcher.h"
#include "support/namespace_cluster.h"
#include "support/program_reports.h"

using namespace test_support;

namespace {

#ifdef THREE_HOSTS
// Two slots on each host, as in cluster_test; the faulty rank is node2's second.
const NamespaceCluster three_hosts{"kelvary", 3, 2};
constexpr int ranks = 6, faulty_rank = 3;
std::string host_of_rank(int rank) { return three_hosts.host_of_rank(rank); }
#define WHERE ThreeHosts
#else
// Three alike ranks are the fewest in which the odd one out can be named; one more to spare.
constexpr int ranks = 4, faulty_rank = 2;
std::string host_of_rank(int) { return local_host_name(); }
#define WHERE OneHost
#endif

struct FaultCase {
  const char* name;
  const char* program;
  const char* fault;               // KELVARY_FAULT; "none": the interposer changes nothing
  std::set<std::string> wrong_in;  // the workloads named; empty: a healthy run
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// sin and log are called by both streaming walks, powq and exp by Float's only, the 128-bit
// remainder by Integer's only.
const FaultCase fault_cases[] = {
    {"Powq", built::procbench_small, "powq", {"Float Streaming."}},
    {"Exp", built::procbench_small, "exp", {"Float Streaming."}},
    {"Sin", built::procbench_small, "sin", {"Float Streaming.", "Integer Streaming."}},
    {"Log", built::procbench_small, "log", {"Float Streaming.", "Integer Streaming."}},
    {"Modti3", built::procbench_small, "__modti3", {"Integer Streaming."}},
    {"HighSpeedsBit", built::membench_small, "high_speeds", {"High speeds:"}},
    {"HealthyProcbench", built::procbench_small, "none", {}},
    {"HealthyMembench", built::membench_small, "none", {}},
};

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, IsNamedWithHostRankAndWorkload) {
  const FaultCase& c = GetParam();
  const std::vector<std::string> env = every_rank_env(
      {"LD_PRELOAD=" + std::string(built::fault_preload), std::string("KELVARY_FAULT=") + c.fault,
       "KELVARY_FAULT_RANK=" + std::to_string(faulty_rank)});
  TempDir work;
#ifdef THREE_HOSTS
  const std::string missing = three_hosts.missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir hosts;
  const ProgramRun run =
      run_in_directory(three_hosts.command(hosts.path(), c.program, env), work.path());
#else
  const ProgramRun run = run_in_directory(mpi_command(ranks, c.program, env), work.path());
#endif
  // A wrong result changes nothing of the run itself.
  ASSERT_EQ(run.job.exit_status, 0) << run.job.err;
  ASSERT_EQ(run.files.size(), 1u);
  const std::string file = work.path() + "/" + run.files[0];
  // Effective Frequency's buffers stay in its kernel; each worker that ran it has its texts
  // checked all the same, in an iteration of the check walk's own (rank 0 never runs it).
  if (std::string(c.program) == built::procbench_small) {
    const nlohmann::json record = nlohmann::json::parse(run.record_text, nullptr, false);
    ASSERT_TRUE(record.is_object());
    for (const nlohmann::json& rank : record["checks"]) {
      int formatted = 0;
      for (const nlohmann::json& w : rank["workloads"])
        if (w["title"] == "Effective Frequency.") formatted += w["wrong_values"] == 0 ? 1 : 100;
      EXPECT_EQ(formatted, rank["rank"] == 0 ? 0 : 1) << rank.dump();
    }
    EXPECT_EQ(record["checks"].size(), std::size_t(ranks));
  }

  const JobResult hosts_json = run_job({built::benchreport, "hosts", "--json", file});
  const nlohmann::json out = nlohmann::json::parse(hosts_json.out, nullptr, false);
  ASSERT_TRUE(out.is_object()) << hosts_json.out << hosts_json.err;
  const nlohmann::json& program = out["programs"].at(0);
  EXPECT_EQ(program["checked_runs"], 1);
  EXPECT_EQ(program["not_checked"], nlohmann::json::array());
  std::set<std::tuple<std::string, int, std::string>> named, want;
  for (const nlohmann::json& w : program["wrong_results"]) {
    named.emplace(w["host"], w["rank"], w["workload"]);
    EXPECT_EQ(w["run"], file);
    EXPECT_FALSE(w["split_evenly"].get<bool>());
  }
  for (const std::string& workload : c.wrong_in)
    want.emplace(host_of_rank(faulty_rank), faulty_rank, workload);
  EXPECT_EQ(named, want);

  // The text says it on its own line, and the status is the flagged one.
  const JobResult hosts_text = run_job({built::benchreport, "hosts", file});
  if (c.wrong_in.empty()) {
    EXPECT_NE(hosts_text.out.find("wrong results (each rank's checks after its timing): none\n"),
              std::string::npos)
        << hosts_text.out;
  } else {
    EXPECT_EQ(hosts_text.exit_status, 3) << hosts_text.out << hosts_text.err;
    for (const std::string& workload : c.wrong_in)
      EXPECT_NE(hosts_text.out.find("  " + host_of_rank(faulty_rank) + ": wrong result in " +
                                    workload + ", rank " + std::to_string(faulty_rank) + ","),
                std::string::npos)
          << hosts_text.out;
  }

  // metrics: the gauge is 1 for the faulty rank's host alone, 0 for every other host checked.
  const JobResult metrics = run_job({built::benchreport, "metrics", file});
  std::set<std::string> hosts_with_ranks, flagged, unflagged;
  for (int r = 0; r < ranks; ++r) hosts_with_ranks.insert(host_of_rank(r));
  for (const std::string& line : split_lines(metrics.out)) {
    if (!line.starts_with("kelvary_host_wrong_result{")) continue;
    const auto at = line.find(",host=\"") + 7;
    const std::string host = line.substr(at, line.find('"', at) - at);
    (line.ends_with("} 1") ? flagged : unflagged).insert(host);
  }
  std::set<std::string> want_flagged, want_unflagged = hosts_with_ranks;
  if (!c.wrong_in.empty()) {
    want_flagged.insert(host_of_rank(faulty_rank));
    want_unflagged.erase(host_of_rank(faulty_rank));
  }
  EXPECT_EQ(flagged, want_flagged) << metrics.out;
  EXPECT_EQ(unflagged, want_unflagged) << metrics.out;

  // html: the heat map marks the faulty host's cell of each workload named, and no other.
  const JobResult html = run_job({built::benchreport, "html", file, "-o", "-"});
  std::size_t marked = 0;
  for (std::size_t at = html.out.find(" wrong\" data-"); at != std::string::npos;
       at = html.out.find(" wrong\" data-", at + 1)) {
    ++marked;
    const std::string cell = html.out.substr(at, html.out.find('>', at) - at);
    EXPECT_NE(cell.find("data-wrong_ranks=\"" + std::to_string(faulty_rank) + "\""),
              std::string::npos)
        << cell;
    EXPECT_NE(cell.find("title=\"" + host_of_rank(faulty_rank) + ", "), std::string::npos) << cell;
  }
  EXPECT_EQ(marked, c.wrong_in.size()) << html.out;
}

// Named by where they run: the two binaries' cases are apart in CTest.
INSTANTIATE_TEST_SUITE_P(WHERE, InjectedFault, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
