// kelvary-node-check under the real Slurm of
// tests/slurm/slurm-cluster.sh's "slurmcpu" cluster, every slurmd in a cpuset of its own with the
// check as its HealthCheckProgram: drains and resumes, an administrator's drain kept, healthy
// nodes left alone, busy nodes not checked, the epilog, the hard limit, the memory refusal and
// the dry run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "support/built_paths.h"
#include "support/job_runner.h"
#include "support/namespace_cluster.h"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

const std::string check = built::node_check;
const std::string benchreport = built::benchreport;
const std::string cluster_script = KELVARY_SOURCE_DIR "/tests/slurm/slurm-cluster.sh";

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

const std::string cluster_dir = built::slurm_cpu_cluster_dir;
// The interval slurm.conf gives, and the bounds from it: slurmd 22.05 ran the check every 10 s
// here (measured: 10 s apart, 12 s once while another check was still running).
constexpr int interval = 10;
// Three slow checks in a row drain: Power of Memory Allocation's rates (page faults) fell to 68 %
// to 83 % of the reference for two checks in a row on a healthy node, and at one moment on two
// nodes together, while the kernel this machine's every node shares reclaimed and compacted
// memory for its other work; a real node's kernel is its own.
constexpr int slow_checks = 3, good_checks = 2;
// Drained within M intervals after the slowing, resumed within N after it stops, each with one
// interval for the check under way and one check's duration to spare.
constexpr int drain_bound = (slow_checks + 1) * interval + 10;
constexpr int resume_bound = (good_checks + 1) * interval + 10;

std::vector<std::string> on_head(std::vector<std::string> command) {
  return on_slurm_head("kelslurmc-head", cluster_dir, command);
}

std::vector<std::string> on_node(const std::string& node, std::vector<std::string> command) {
  command.insert(command.begin(), {cluster_script, "on", cluster_dir, "slurmcpu", node});
  return command;
}

std::vector<std::string> nodes() {
  std::vector<std::string> n;
  for (const std::string name : {"node1", "node2", "node3"})
    if (fs::exists("/run/netns/kelslurmc-" + name) &&
        contains(read_file(cluster_dir + "/slurm.conf"), "NodeName=" + name + " "))
      n.push_back(name);
  return n;
}

struct NodeShown {
  std::string state, reason;
};

NodeShown show(const std::string& node) {
  const JobResult r = run_job(on_head({"scontrol", "show", "node", node}));
  NodeShown s;
  std::smatch m;
  if (std::regex_search(r.out, m, std::regex("State=(\\S+)"))) s.state = m[1];
  if (std::regex_search(r.out, m, std::regex("\\n\\s*Reason=(.*?)( \\[[^\\]]*\\])?\\n")))
    s.reason = m[1];
  return s;
}

bool drained(const NodeShown& s) { return contains(s.state, "DRAIN"); }

// Busy loops pinned on each of a node's CPUs, inside its cpuset; ended by their process ids.
class Slowing {
 public:
  explicit Slowing(const std::string& node) : pid_file_(cluster_dir + "/slowing-" + node) {
    fs::remove(pid_file_);
    // One loop on each CPU (the list's ranges, "0-4", expanded), all in one session of their
    // own: the kernel shares a CPU between sessions, and the check's ranks share one, so that
    // each rank keeps half of its CPU. (A loop in a session of its own took five sixths of it,
    // and a check of the slowed node then lasted two intervals.) Not one of this test's
    // descriptors stays open in the loops.
    const std::string script = cluster_dir + "/slowing.sh";
    write(script,
          "for fd in $(ls /proc/$$/fd); do [ $fd -le 2 ] || eval \"exec $fd>&-\"; done 2>/dev/null\n"
          "for c in $(sed -n 's/^Cpus_allowed_list:\\t//p' /proc/self/status | tr , '\\n' |\n"
          "           awk -F- '{ for (c = $1; c <= ($2 == \"\" ? $1 : $2); c++) print c }'); do\n"
          "  taskset -c $c sh -c 'while :; do :; done' >/dev/null 2>&1 </dev/null &\n"
          "  echo $! >> \"$1\"\n"
          "done\n");
    const JobResult r = run_job(on_node(node, {"setsid", "-w", "bash", script, pid_file_}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  ~Slowing() { stop(); }
  void stop() {
    for (const std::string& pid : split_lines(read_file(pid_file_))) kill(std::stoi(pid), SIGKILL);
    fs::remove(pid_file_);
  }

 private:
  std::string pid_file_;
};

int lines_of(const std::string& path) {
  return fs::exists(path) ? static_cast<int>(split_lines(read_file(path)).size()) : 0;
}

// The node's textfile, named as the alert rules match it.
std::string prom_of(const std::string& node) {
  return cluster_dir + "/node-check/kelvary-node-check-" + node + ".prom";
}

std::string log_of(const std::string& node) {
  return cluster_dir + "/node-check/" + node + "/verdicts.log";
}

class NodeCheckUnderSlurm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 || !fs::exists(cluster_dir + "/slurm.conf")) return;
    if (fs::exists(cluster_dir + "/reference.json")) return;
    // Good runs on every node at once, as the health checks run, bound as the check binds.
    std::vector<std::unique_ptr<InteractiveJob>> runs;
    const std::string good = cluster_dir + "/good";
    for (const std::string& node : nodes()) {
      write(cluster_dir + "/node-check/" + node + ".conf",
            config_text(cluster_dir + "/node-check/" + node,
                        "reference = " + cluster_dir + "/reference.json\ntextfile = " + prom_of(node) +
                            "\nslow_checks = " + std::to_string(slow_checks) + "\n"));
      const std::string script =
          "for i in 1 2 3 4 5; do d=" + good + "/" + node +
          "-$i; mkdir -p $d && cd $d && "
          "n=$(sed -n 's/^Cpus_allowed_list:\\t//p' /proc/self/status | tr , '\\n' | "
          "awk -F- '{ for (c = $1; c <= ($2 == \"\" ? $1 : $2); c++) print c }' | wc -l) && "
          "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 " +
          std::string(built::launcher) +
          " -n $n "
          "--cpu-list $(seq -s, 0 $((n - 1))) --bind-to cpu-list:ordered " +
          std::string(built::membench) + " </dev/null >out 2>err || exit 1; done";
      JobOptions options;
      options.time_limit_seconds = 120;
      runs.push_back(std::make_unique<InteractiveJob>(on_node(node, {"sh", "-c", script}), options,
                                                      false));
    }
    std::vector<std::string> made = {benchreport, "reference", "-o", cluster_dir + "/reference.json"};
    for (auto& run : runs) {
      const JobResult r = run->finish();
      ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    for (const auto& d : fs::directory_iterator(good)) made.push_back(d.path());
    const JobResult r = run_job(made);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a Slurm cluster in network namespaces needs root";
    if (fs::exists(cluster_dir + "/skip")) GTEST_SKIP() << read_file(cluster_dir + "/skip");
    if (!fs::exists("/run/netns/kelslurmc-head") || !fs::exists(cluster_dir + "/slurm.conf"))
      GTEST_SKIP() << "the node check's Slurm cluster is not up (slurm-cluster.sh up DIR slurmcpu)";
    ASSERT_TRUE(fs::exists(cluster_dir + "/reference.json"));
    node_list = nodes();
    ASSERT_GE(node_list.size(), 2u);
  }

  // Waits up to `seconds` for `what` of the node; the seconds it took, or -1.
  template <class What>
  static int wait_for(const std::string& node, int seconds, What what) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const int waited = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
      if (what(show(node))) return waited;
      if (waited > seconds) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }

  std::vector<std::string> node_list;
};

TEST_F(NodeCheckUnderSlurm, SlowedNodeIsDrainedWithItsReasonAndResumedAfterGoodChecks) {
  const std::string node = node_list[0];
  {
    Slowing slowing(node);
    const int took = wait_for(node, drain_bound, [](const NodeShown& s) {
      return drained(s) && s.reason.rfind("kelvary: membench ", 0) == 0;
    });
    ASSERT_GE(took, 0) << "not drained within " << drain_bound << " s: " << show(node).state;
    std::cout << node << " drained after " << took << " s: " << show(node).reason << "\n";
    EXPECT_TRUE(contains(show(node).reason, "of the reference on CPU")) << show(node).reason;
    const std::string metrics = read_file(prom_of(node));
    EXPECT_TRUE(contains(metrics, "kelvary_node_check_drain_info{node=\"" + node + "\",reason=\"kelvary: "))
        << metrics;
    // A figure below its reference, from benchreport's figures, in a file the exporter takes.
    EXPECT_TRUE(std::regex_search(
        metrics, std::regex("\nkelvary_node_check_below_reference\\{node=\"" + node +
                            "\",program=\"membench\",workload=\"[^\"]+\",phase=\"(workers|single_phase)\"\\} 1\n")))
        << metrics;
    const JobResult lint = run_job({"/bin/sh", "-c", "/usr/bin/promtool check metrics <" + prom_of(node)});
    EXPECT_EQ(lint.exit_status, 0) << lint.out << lint.err << metrics;
  }
  const int took = wait_for(node, resume_bound, [](const NodeShown& s) { return !drained(s); });
  ASSERT_GE(took, 0) << "not resumed within " << resume_bound << " s: " << show(node).reason;
  std::cout << node << " resumed after " << took << " s\n";
}

// An administrator's drain outlives every check, slow or healthy.
TEST_F(NodeCheckUnderSlurm, AdministratorsDrainIsKept) {
  const std::string node = node_list[1];
  ASSERT_EQ(run_job(on_head({"scontrol", "update", "nodename=" + node, "state=drain",
                             "reason=disk swap"}))
                .exit_status,
            0);
  const int before = lines_of(log_of(node));
  auto kept = [&](int seconds) {
    for (int i = 0; i < seconds * 2; ++i) {
      const NodeShown s = show(node);
      ASSERT_TRUE(drained(s)) << s.state;
      ASSERT_EQ(s.reason, "disk swap");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  };
  {
    Slowing slowing(node);
    kept(drain_bound);
  }
  kept(resume_bound);
  const std::vector<std::string> verdicts = split_lines(read_file(log_of(node)));
  // Checks ran all along (about one an interval), and none touched the node.
  EXPECT_GE(static_cast<int>(verdicts.size()) - before, (drain_bound + resume_bound) / interval - 2);
  // A check already running when the administrator drained it discards its verdict.
  for (std::size_t i = before; i < verdicts.size(); ++i)
    EXPECT_TRUE(contains(verdicts[i], "not checked: it is drained for another reason (\"disk swap\")") ||
                (static_cast<int>(i) == before &&
                 contains(verdicts[i], "the run's verdict is discarded: it is drained for another "
                                       "reason (\"disk swap\") now")))
        << verdicts[i];
  run_job(on_head({"scontrol", "update", "nodename=" + node, "state=resume"}));
}

// Healthy nodes over K checks each: never drained, every check a verdict of its own.
TEST_F(NodeCheckUnderSlurm, HealthyNodesAreNeverDrained) {
  constexpr int checks = 6;
  std::map<std::string, int> before;
  for (const std::string& node : node_list) before[node] = lines_of(log_of(node));
  for (int i = 0; i < (checks + 1) * interval * 2; ++i) {
    for (const std::string& node : node_list) ASSERT_FALSE(drained(show(node))) << node;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (const std::string& node : node_list) {
    const std::vector<std::string> verdicts = split_lines(read_file(log_of(node)));
    EXPECT_GE(static_cast<int>(verdicts.size()) - before[node], checks) << node;
    for (std::size_t i = before[node]; i < verdicts.size(); ++i)
      EXPECT_FALSE(contains(verdicts[i], "draining")) << verdicts[i];
  }
}

// A running job: no check runs membench on its node.
TEST_F(NodeCheckUnderSlurm, NodeWithARunningJobIsNotChecked) {
  const std::string node = node_list.back();
  const JobResult submitted = run_job(on_head(
      {"sbatch", "--parsable", "-w", node, "--output=/dev/null", "--wrap", "sleep 600"}));
  ASSERT_EQ(submitted.exit_status, 0) << submitted.err;
  const std::string job = split_lines(submitted.out).at(0);
  ASSERT_GE(wait_for(node, 20, [](const NodeShown& s) { return contains(s.state, "ALLOC") ||
                                                                 contains(s.state, "MIXED"); }),
            0);
  const std::string runs = cluster_dir + "/node-check/" + node + "/runs";
  auto count = [&] {
    return static_cast<int>(std::distance(fs::directory_iterator(runs), fs::directory_iterator()));
  };
  const int before = count();
  const auto written = fs::last_write_time(prom_of(node));
  std::this_thread::sleep_for(std::chrono::seconds(3 * interval));
  EXPECT_EQ(count(), before);
  // Not checked, but its textfile is written all the same: a busy node must not look stale.
  EXPECT_GT(fs::last_write_time(prom_of(node)), written);
  EXPECT_TRUE(contains(read_file(prom_of(node)), "kelvary_node_check_status{node=\"" + node + "\"} 0\n"))
      << read_file(prom_of(node));
  run_job(on_head({"scancel", job}));
  EXPECT_GE(wait_for(node, 30, [](const NodeShown& s) { return s.state == "IDLE"; }), 0);
}

// As an epilog (with a configuration that drains at the first slow check): a slowed node is
// drained with the check's reason after its job, and the job's epilog succeeds.
TEST_F(NodeCheckUnderSlurm, EpilogDrainsASlowedNodeAndExitsZero) {
  const std::string node = node_list[1];
  const std::string results = cluster_dir + "/node-check/" + node + "-epilog";
  write(cluster_dir + "/node-check/" + node + ".epilog",
        config_text(results, "reference = " + cluster_dir + "/reference.json\nslow_checks = 1\n"));
  write(cluster_dir + "/epilog-on", "");
  {
    Slowing slowing(node);
    const JobResult r = run_job(on_head({"srun", "-w", node, "-n", "1", "true"}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const int took = wait_for(node, 30, [](const NodeShown& s) {
      return drained(s) && s.reason.rfind("kelvary: membench ", 0) == 0;
    });
    EXPECT_GE(took, 0) << show(node).state << " " << show(node).reason;
  }
  fs::remove(cluster_dir + "/epilog-on");
  EXPECT_TRUE(contains(read_file(results + "/verdicts.log"), "epilog slow (1 in a row): draining"))
      << read_file(results + "/verdicts.log");
  const std::string slurmd_log = read_file(cluster_dir + "/log/slurmd-" + node + ".log");
  EXPECT_FALSE(std::regex_search(slurmd_log, std::regex("[Ee]pilog failed"))) << slurmd_log;
  run_job(on_head({"scontrol", "update", "nodename=" + node, "state=resume"}));
}

// By hand on an idle node, with configurations of their own: the hard limit stops membench and
// leaves none of its processes; too little memory refuses before any run; a dry run prints the
// scontrol line of a resume it would make and changes nothing.
TEST_F(NodeCheckUnderSlurm, ByHandHardLimitMemoryAndDryRun) {
  const std::string node = node_list[0];
  TempDir dir;
  struct Case {
    std::string more;
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  const std::string reference = "reference = " + cluster_dir + "/reference.json\nnode = " + node + "\n";
  for (const Case& c :
       {Case{"time_limit = 1\n", {}, 5, "membench ran past the check's limit of 1 s and was stopped"},
        Case{"memory_per_rank_mib = 100000000\n", {}, 5, "MiB available, membench's"}}) {
    const std::string results = dir.path() + "/results";
    fs::remove_all(results);
    write(dir.path() + "/check.conf", config_text(results, reference + c.more));
    const JobResult r = run_job(on_node(node, {"env", "SLURM_CONF=" + cluster_dir + "/slurm.conf",
                                               check, "--config", dir.path() + "/check.conf"}));
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << r.err;
    // No process left in the run's directory.
    for (const auto& p : fs::directory_iterator("/proc")) {
      std::error_code e;
      const fs::path cwd = fs::read_symlink(p.path() / "cwd", e);
      if (!e) {
        EXPECT_NE(cwd.string().rfind(results, 0), 0u) << p.path();
      }
    }
  }
  // Its own drain, one good check behind it: the dry run resumes it on paper only. The node's
  // health checks could not judge meanwhile, so that none of them resumes it for real.
  const std::string node_config = cluster_dir + "/node-check/" + node + ".conf";
  fs::rename(node_config, node_config + ".off");
  const std::string results = dir.path() + "/dry";
  fs::create_directories(results);
  write(results + "/state", "slow_in_row=0\ngood_in_row=1\n");
  write(dir.path() + "/check.conf", config_text(results, reference));
  ASSERT_EQ(run_job(on_head({"scontrol", "update", "nodename=" + node, "state=drain",
                             "reason=kelvary: by the test"}))
                .exit_status,
            0);
  JobOptions options;
  options.time_limit_seconds = 60;
  JobResult r;
  for (int i = 0; i < 5; ++i) {  // until no health check holds the node busy
    r = run_job(on_node(node, {"env", "SLURM_CONF=" + cluster_dir + "/slurm.conf", check,
                               "--dry-run", "--config", dir.path() + "/check.conf"}),
                options);
    if (contains(r.out, "state=resume")) break;
  }
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "scontrol update nodename=" + node + " state=resume \n") << r.err;
  EXPECT_EQ(show(node).reason, "kelvary: by the test");
  EXPECT_EQ(read_file(results + "/state"), "slow_in_row=0\ngood_in_row=1\n");
  fs::rename(node_config + ".off", node_config);
  run_job(on_head({"scontrol", "update", "nodename=" + node, "state=resume"}));
}

// Last: slurmd never had to kill a check for its time.
TEST_F(NodeCheckUnderSlurm, SlurmdKilledNoCheckForTime) {
  for (const std::string& node : node_list) {
    const std::string log = read_file(cluster_dir + "/log/slurmd-" + node + ".log");
    EXPECT_FALSE(std::regex_search(log, std::regex("(health_check|[Ee]pilog).*(timeout|timed out|killed)")))
        << log;
  }
}

}  // namespace
