// kelvary-node-check without Slurm (scontrol fails at once, as before slurmd's first
// registration): what it does when it cannot judge. tests/slurm_node_check_test.cc runs it
// under the real Slurm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/built_paths.h"
#include "support/job_runner.h"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

const std::string check = built::node_check;
const std::string benchreport = built::benchreport;
const char* const promtool = "/usr/bin/promtool";

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The check's configuration for a results directory and a few more lines.
std::string config_text(const std::string& results, const std::string& more = "") {
  return "results = " + results + "\nmembench = " + std::string(built::membench) +
         "\nlauncher = " + std::string(built::launcher) + "\nbenchreport = " + benchreport + "\n" +
         more;
}

struct Unjudged {
  const char* what;
  std::vector<std::string> arguments;
  std::string config_more;  // added to a valid configuration
  int status;
  const char* said;
  bool changes = true;  // its log and textfile (not under --dry-run)
};

void PrintTo(const Unjudged& c, std::ostream* out) { *out << c.what; }

class NodeCheckAlone : public ::testing::TestWithParam<Unjudged> {};

// scontrol fails (no slurm.conf): could not judge, status 5 as a health check and 0 as an
// epilog, with the verdict on standard error, in the log and in the textfile; nothing ran.
TEST_P(NodeCheckAlone, CouldNotJudge) {
  const Unjudged& c = GetParam();
  TempDir dir;
  const std::string results = dir.path() + "/results", prom = dir.path() + "/check.prom";
  write(dir.path() + "/check.conf",
        config_text(results, "node = node7\nreference = " + dir.path() + "/none.json\ntextfile = " +
                                 prom + "\n" + c.config_more));
  std::vector<std::string> command = {check, "--config", dir.path() + "/check.conf"};
  command.insert(command.end(), c.arguments.begin(), c.arguments.end());
  JobOptions options;
  options.env = {"SLURM_CONF=" + dir.path() + "/no-slurm.conf", "SLURMD_NODENAME=elsewhere",
                 "SLURM_JOB_ID=12"};
  options.time_limit_seconds = 30;
  const JobResult r = run_job(command, options);
  EXPECT_EQ(r.exit_status, c.status) << r.err;
  EXPECT_TRUE(contains(r.err, c.said)) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  if (c.config_more.empty() && c.changes) {
    EXPECT_TRUE(contains(read_file(results + "/verdicts.log"), c.said));
    const std::string metrics = read_file(prom);
    EXPECT_TRUE(contains(metrics, "kelvary_node_check_status{node=\"node7\"} 5\n")) << metrics;
    EXPECT_TRUE(contains(metrics, "kelvary_node_check_drained{node=\"node7\"} 0\n")) << metrics;
    EXPECT_FALSE(contains(metrics, "kelvary_node_check_drain_info")) << metrics;
    // What the node exporter reads without a scrape error, as promtool lints it.
    if (::access(promtool, X_OK) == 0) {
      const JobResult lint = run_job({"/bin/sh", "-c", std::string(promtool) + " check metrics <" + prom});
      EXPECT_EQ(lint.exit_status, 0) << lint.out << lint.err << metrics;
    }
  }
  EXPECT_TRUE(!fs::exists(results + "/runs") || fs::is_empty(results + "/runs"));
  if (!c.changes) {
    EXPECT_FALSE(fs::exists(prom) || fs::exists(results + "/verdicts.log"));
  }
}

const std::string unread = "could not judge: cannot read the state of node node7 from Slurm";

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeCheckAlone,
    ::testing::Values(
        Unjudged{"HealthCheck", {}, "", 5, unread.c_str()},
        Unjudged{"Epilog", {"--epilog"}, "", 0, unread.c_str()},
        Unjudged{"DryRun", {"--dry-run"}, "", 5, unread.c_str(), false},
        Unjudged{"UnknownKey", {}, "slow_check = 2\n", 5, "check.conf:8: unknown key \"slow_check\""},
        Unjudged{"UnknownKeyInEpilog", {"--epilog"}, "slow_checks = 0\n", 0,
                 "slow_checks must be a whole number above 0"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(NodeCheckArguments, UnknownArgumentIsStatusTwo) {
  const JobResult r = run_job({check, "--epilogue"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(contains(r.err, "unknown argument \"--epilogue\"")) << r.err;
}

}  // namespace
