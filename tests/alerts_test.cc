// kelvary's alert rules (packaging/kelvary-alerts.yml): promtool checks them and runs their unit
// cases; then, live, Debian's node exporter serves benchreport's textfile and the node check's
// from one directory, Prometheus scrapes it once a second and evaluates a copy of the rules with
// short `for:`, and Alertmanager posts what fires to a receiver in this test. Every daemon is
// started here on 127.0.0.1 and stopped by its process id.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "support/loopback_services.h"
#include "support/report_files.h"

using namespace test_support;
using Clock = std::chrono::steady_clock;

namespace {

const char* const promtool = "/usr/bin/promtool";
const char* const node_exporter = "/usr/bin/prometheus-node-exporter";
const char* const prometheus = "/usr/bin/prometheus";
const char* const alertmanager = "/usr/bin/prometheus-alertmanager";
const std::string rules_file = KELVARY_SOURCE_DIR "/packaging/kelvary-alerts.yml";

// The live settings, in seconds.
constexpr int scrape_interval = 1, evaluation_interval = 1, for_seconds = 2, group_wait = 1,
              group_interval = 1;
// The node check's interval the test's rules assume: stale after twice that.
constexpr int check_interval = 3;
// Prometheus to Alertmanager to the receiver, on a machine busy with other builds.
constexpr int delivery_allowance = 2;
// From the moment Prometheus holds a firing condition's samples and knows Alertmanager: the next
// evaluation (at most one interval) makes the alert pending, `for:` later it fires and is sent at
// once (resend delay 1 s), Alertmanager holds a new group group_wait (an alert joining a group
// already notified, at most group_interval), then posts it.
constexpr int bound_seconds =
    evaluation_interval + for_seconds + std::max(group_wait, group_interval) + delivery_allowance;

std::string missing_program() {
  for (const char* program : {promtool, node_exporter, prometheus, alertmanager})
    if (::access(program, X_OK) != 0) return program;
  return "";
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The text replaced at every place, at least one.
std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in the text");
  for (; at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The shipped rules with the test's `for:` and check interval.
std::string live_rules() {
  std::string rules = read_file(rules_file);
  for (const char* shipped : {"for: 15m", "for: 10m", "for: 2m"})
    rules = replaced_all(rules, shipped, "for: " + std::to_string(for_seconds) + "s");
  return replaced_all(rules, "> 2 * 300", "> 2 * " + std::to_string(check_interval));
}

// Written beside and renamed into place, as both writers do: the exporter never reads half.
void write_atomically(const std::string& path, const std::string& text) {
  write(path + ".tmp", text);
  if (std::rename((path + ".tmp").c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot rename into " + path);
}

const std::string drain_reason =
    "kelvary: membench High speeds: 61 % of the reference on CPUs 8-11";

// The node check's textfile with every family of its interface: node "vm", slow in High speeds'
// workers and drained for it, or healthy.
std::string node_check_file(bool slow) {
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string text;
  const auto family = [&](const std::string& name, const std::string& help) {
    text += "# HELP " + name + " " + help + "\n# TYPE " + name + " gauge\n";
  };
  const auto figure = [&](const char* workload, const char* phase) {
    return "{node=\"vm\",program=\"membench\",workload=\"" + std::string(workload) + "\",phase=\"" +
           phase + "\"}";
  };
  family("kelvary_node_check_last_run_timestamp_seconds", "When the node check last finished");
  text +=
      "kelvary_node_check_last_run_timestamp_seconds{node=\"vm\"} " + std::to_string(now) + "\n";
  family("kelvary_node_check_duration_seconds", "How long the node check took");
  text += "kelvary_node_check_duration_seconds{node=\"vm\"} 4.5\n";
  family("kelvary_node_check_status", "0 healthy, 3 slow, 5 could not judge");
  text += std::string("kelvary_node_check_status{node=\"vm\"} ") + (slow ? "3" : "0") + "\n";
  family("kelvary_node_check_below_reference", "1 when the figure is below its reference bound");
  text += "kelvary_node_check_below_reference" + figure("High speeds:", "workers") +
          (slow ? " 1\n" : " 0\n");
  text += "kelvary_node_check_below_reference" + figure("Low speeds:", "single_phase") + " 0\n";
  family("kelvary_node_check_reference_ratio", "The worst rank's rate over the reference rate");
  text += "kelvary_node_check_reference_ratio" + figure("High speeds:", "workers") +
          (slow ? " 0.61\n" : " 1.02\n");
  text += "kelvary_node_check_reference_ratio" + figure("Low speeds:", "single_phase") + " 0.97\n";
  family("kelvary_node_check_slow_in_row", "Slow checks in a row");
  text += std::string("kelvary_node_check_slow_in_row{node=\"vm\"} ") + (slow ? "2" : "0") + "\n";
  family("kelvary_node_check_drained", "1 when the node is drained with the check's own reason");
  text += std::string("kelvary_node_check_drained{node=\"vm\"} ") + (slow ? "1" : "0") + "\n";
  if (slow) {
    family("kelvary_node_check_drain_info", "The reason of the check's drain");
    text += "kelvary_node_check_drain_info{node=\"vm\",reason=\"" + drain_reason + "\"} 1\n";
  }
  return text;
}

// What a reply's JSON holds at the pointer; the fallback when it is no JSON or lacks it.
nlohmann::json json_at(const std::string& body, const nlohmann::json::json_pointer& at,
                       const nlohmann::json& fallback = nlohmann::json::array()) {
  const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  return document.is_object() ? document.value(at, fallback) : fallback;
}

nlohmann::json query(int port, const std::string& expression) {
  std::string encoded;
  for (unsigned char c : expression) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return json_at(http_get(port, "/api/v1/query?query=" + encoded).body,
                 "/data/result"_json_pointer);
}

// A node check that rewrites its healthy file twice a second, as long as it lives.
class NodeCheckWriter {
 public:
  explicit NodeCheckWriter(const std::string& path)
      : thread_([this, path] {
          while (!done_) {
            write_atomically(path, node_check_file(false));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
          }
        }) {}
  ~NodeCheckWriter() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The three daemons on a textfile directory that the test fills first, and the receiver.
class AlertingPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = missing_program(); !missing.empty())
      GTEST_SKIP() << missing << " is not installed (scripts/install-dependencies.sh installs it)";
    ASSERT_EQ(::mkdir(textfiles().c_str(), 0755), 0);
  }

  std::string textfiles() const { return dir_.path() + "/textfiles"; }
  std::string node_check_path() const { return textfiles() + "/kelvary-node-check.prom"; }

  // benchreport metrics of the runs, judged from a single run on.
  void write_metrics(const std::vector<std::string>& runs) {
    const JobResult r = run_benchreport(
        concat({"metrics", "--min-runs", "1", "-o", textfiles() + "/kelvary.prom"}, runs),
        dir_.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  // Starts them and waits until Prometheus holds both files' samples and knows Alertmanager;
  // that moment, from which the bound runs.
  Clock::time_point start() {
    const std::string d = dir_.path();
    write(d + "/rules.yml", live_rules());
    const JobResult check = run_job({promtool, "check", "rules", d + "/rules.yml"});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;

    exporter_port_ = free_port();
    exporter_.emplace(
        std::vector<std::string>{node_exporter,
                                 "--web.listen-address=127.0.0.1:" + std::to_string(exporter_port_),
                                 "--collector.disable-defaults", "--collector.textfile",
                                 "--collector.textfile.directory=" + textfiles()},
        d + "/exporter.log");
    // Every alert in a group by its name; repeats only after the test has ended.
    alertmanager_port_ = free_port();
    write(d + "/alertmanager.yml",
          "route:\n  receiver: test\n  group_by: [alertname]\n  group_wait: " +
              std::to_string(group_wait) +
              "s\n  group_interval: " + std::to_string(group_interval) +
              "s\n  repeat_interval: 1h\nreceivers:\n  - name: test\n    webhook_configs:\n"
              "      - url: http://127.0.0.1:" +
              std::to_string(receiver_.port()) + "/alerts\n        send_resolved: false\n");
    // No cluster: it would listen on every address and wait for peers before each post.
    alertmanager_.emplace(
        std::vector<std::string>{
            alertmanager, "--config.file=" + d + "/alertmanager.yml",
            "--storage.path=" + d + "/alertmanager",
            "--web.listen-address=127.0.0.1:" + std::to_string(alertmanager_port_),
            "--cluster.listen-address="},
        d + "/alertmanager.log");
    write(d + "/prometheus.yml",
          "global:\n  scrape_interval: " + std::to_string(scrape_interval) +
              "s\n  evaluation_interval: " + std::to_string(evaluation_interval) +
              "s\nrule_files: ['" + d +
              "/rules.yml']\nalerting:\n  alertmanagers:\n"
              "    - static_configs:\n        - targets: ['127.0.0.1:" +
              std::to_string(alertmanager_port_) +
              "']\nscrape_configs:\n  - job_name: node\n    static_configs:\n"
              "      - targets: ['127.0.0.1:" +
              std::to_string(exporter_port_) + "']\n");
    port_ = free_port();
    server_.emplace(
        std::vector<std::string>{prometheus, "--config.file=" + d + "/prometheus.yml",
                                 "--storage.tsdb.path=" + d + "/tsdb",
                                 "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                 "--rules.alert.resend-delay=1s"},
        d + "/prometheus.log");

    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until && server_->running() && alertmanager_->running()) {
      const nlohmann::json managers = json_at(http_get(port_, "/api/v1/alertmanagers").body,
                                              "/data/activeAlertmanagers"_json_pointer);
      if (!managers.empty() && !query(port_, "kelvary_host_flagged").empty() &&
          !query(port_, "kelvary_node_check_status").empty())
        return Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "Prometheus never held both files with Alertmanager known:\n"
                  << read_file(d + "/prometheus.log") << read_file(d + "/alertmanager.log");
    return Clock::now();
  }

  // One directory, two writers: no textfile error, and both files' modification times.
  void expect_both_files_read() {
    const nlohmann::json error = query(port_, "node_textfile_scrape_error");
    ASSERT_EQ(error.size(), 1u) << error;
    EXPECT_EQ(error[0]["value"][1], "0") << read_file(dir_.path() + "/exporter.log");
    std::set<std::string> files;
    for (const nlohmann::json& s : query(port_, "node_textfile_mtime_seconds"))
      files.insert(s["metric"]["file"].get<std::string>());
    EXPECT_EQ(files, (std::set<std::string>{textfiles() + "/kelvary.prom", node_check_path()}));
  }

  void expect_all_stopped() {
    EXPECT_TRUE(server_->stop());
    EXPECT_TRUE(alertmanager_->stop());
    EXPECT_TRUE(exporter_->stop());
    EXPECT_EQ(http_get(port_, "/-/ready").status, 0);
    EXPECT_EQ(http_get(alertmanager_port_, "/-/ready").status, 0);
  }

  // Each alert the receiver was sent, by name and the labels that tell it apart, with the first
  // time it came and its annotations.
  struct Arrival {
    Clock::time_point at;
    nlohmann::json labels, annotations;
  };
  std::map<std::string, Arrival> arrivals() const {
    std::map<std::string, Arrival> out;
    for (const WebhookReceiver::Delivery& d : receiver_.deliveries()) {
      for (const nlohmann::json& a : json_at(d.body, "/alerts"_json_pointer)) {
        const nlohmann::json& l = a["labels"];
        const std::string key = l.value("alertname", "") + " " +
                                l.value("node", l.value("host", "")) + " " +
                                l.value("workload", "") + " " + l.value("phase", "");
        out.try_emplace(key, Arrival{d.at, l, a["annotations"]});
      }
    }
    return out;
  }

  TempDir dir_;
  WebhookReceiver receiver_;
  int port_ = 0, exporter_port_ = 0, alertmanager_port_ = 0;
  std::optional<Daemon> exporter_, alertmanager_, server_;
};

}  // namespace

TEST(AlertRules, PassPromtoolsCheckAndTheirUnitCases) {
  if (::access(promtool, X_OK) != 0)
    GTEST_SKIP() << promtool << " is not installed (scripts/install-dependencies.sh installs it)";
  const JobResult check = run_job({promtool, "check", "rules", rules_file});
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("SUCCESS: 3 rules found"), std::string::npos) << check.out;
  JobOptions in_tests;
  in_tests.working_directory = KELVARY_SOURCE_DIR "/tests/alert_rules";
  const JobResult cases = run_job({promtool, "test", "rules", "kelvary-alerts.test.yml"}, in_tests);
  EXPECT_EQ(cases.exit_status, 0) << cases.out << cases.err;
}

// membench's own file, whose rank 0 on "vm" ran High speeds at 70 % and Low speeds at 82 % of the
// median worker, and the node check's file of vm, slow and drained, which it then stops writing:
// each of the three alerts reaches the receiver within its bound, and nothing else does.
TEST_F(AlertingPipeline, SlowHostReachesTheReceiverWithinTheBound) {
  write(dir_.path() + "/" + fixture_name, fixture_text());
  write(dir_.path() + "/" + record_name(fixture_name), fixture_record());
  write_metrics({fixture_name});
  write_atomically(node_check_path(), node_check_file(true));
  const Clock::time_point written = Clock::now();
  const Clock::time_point ready = start();
  expect_both_files_read();
  // The check's file becomes stale twice its interval after it was written.
  const Clock::time_point stale =
      std::max(ready, written + std::chrono::seconds(2 * check_interval));
  const std::map<std::string, Clock::time_point> bounds = {
      {"KelvaryHostFlagged vm High speeds: single_phase", ready},
      {"KelvaryHostFlagged vm Low speeds: single_phase", ready},
      {"KelvaryBelowReference vm High speeds: workers", ready},
      {"KelvaryNodeCheckStale vm  ", stale}};
  const Clock::time_point last = std::max(ready, stale) + std::chrono::seconds(bound_seconds);
  // Some seconds past the bound, so that a late alert shows as late rather than missing.
  while (Clock::now() < last + std::chrono::seconds(5) && arrivals().size() < bounds.size())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // nothing more comes

  const std::map<std::string, Arrival> came = arrivals();
  std::vector<std::string> names;
  for (const auto& [key, arrival] : came) names.push_back(key);
  EXPECT_EQ(names.size(), bounds.size()) << ::testing::PrintToString(names);
  for (const auto& [key, from] : bounds) {
    const auto it = came.find(key);
    if (it == came.end()) {
      ADD_FAILURE() << key << " never reached the receiver";
      continue;
    }
    const double seconds = seconds_between(from, it->second.at);
    std::cout << key << ": " << seconds << " s (bound " << bound_seconds << " s)\n";
    EXPECT_LE(seconds, bound_seconds) << key;
    EXPECT_EQ(it->second.labels.value("severity", ""), "warning") << key;
  }
  const auto flagged = came.find("KelvaryHostFlagged vm High speeds: single_phase");
  if (flagged != came.end()) {
    EXPECT_EQ(flagged->second.labels["program"], "membench");
    EXPECT_EQ(flagged->second.annotations["summary"],
              "vm is slow in membench High speeds: (single_phase) over its latest runs");
  }
  const auto below = came.find("KelvaryBelowReference vm High speeds: workers");
  if (below != came.end()) {
    const std::string description = below->second.annotations.value("description", "");
    EXPECT_NE(description.find("61% of the reference rate"), std::string::npos) << description;
    EXPECT_NE(description.find("Drained by the node check: " + drain_reason), std::string::npos)
        << description;
  }
  const auto stale_alert = came.find("KelvaryNodeCheckStale vm  ");
  if (stale_alert != came.end()) {
    EXPECT_EQ(stale_alert->second.labels["file"], node_check_path());
    EXPECT_TRUE(stale_alert->second.annotations.value("summary", "")
                    .starts_with("The node check of vm has not run for "))
        << stale_alert->second.annotations;
  }
  expect_all_stopped();
}

// The same pipeline on a run whose hosts are all alike and a node check that keeps writing its
// healthy file: the rules are evaluated, and no alert reaches the receiver over the bound, nor
// over the time in which a stopped check's file would have.
TEST_F(AlertingPipeline, HealthyTextfilesRaiseNoAlertOverTheBound) {
  write(dir_.path() + "/run.txt", membench_file(3, [](int, int) { return 50.0; }));
  write_metrics({"run.txt"});
  write_atomically(node_check_path(), node_check_file(false));
  const Clock::time_point written = Clock::now();
  const NodeCheckWriter check(node_check_path());
  const Clock::time_point ready = start();
  expect_both_files_read();
  const Clock::time_point until =
      std::max(ready, written + std::chrono::seconds(2 * check_interval)) +
      std::chrono::seconds(bound_seconds);
  std::this_thread::sleep_until(until);

  EXPECT_EQ(receiver_.deliveries().size(), 0u)
      << (receiver_.deliveries().empty() ? "" : receiver_.deliveries()[0].body);
  EXPECT_EQ(query(port_, "ALERTS"), nlohmann::json::array());
  // Silence from rules that ran: all three evaluated without error.
  const nlohmann::json groups =
      json_at(http_get(port_, "/api/v1/rules").body, "/data/groups"_json_pointer);
  ASSERT_EQ(groups.size(), 1u) << groups;
  EXPECT_EQ(groups[0]["name"], "kelvary");
  std::set<std::string> evaluated;
  for (const nlohmann::json& rule : groups[0]["rules"]) {
    EXPECT_EQ(rule["health"], "ok") << rule;
    EXPECT_EQ(rule["state"], "inactive") << rule;
    evaluated.insert(rule["name"].get<std::string>());
  }
  EXPECT_EQ(evaluated, (std::set<std::string>{"KelvaryHostFlagged", "KelvaryBelowReference",
                                              "KelvaryNodeCheckStale"}));
  expect_all_stopped();
}
