// benchreport metrics against the real components, as Debian packages them: promtool checks the
// text; the node exporter, started here on 127.0.0.1 at a port of its own, serves it from its
// textfile collector; a Prometheus server scrapes that exporter and answers a query. Each daemon
// is stopped by its process id, and found gone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "support/exposition_text.h"
#include "support/report_files.h"

extern char** environ;

using namespace test_support;

namespace {

const char* const promtool = "/usr/bin/promtool";
const char* const node_exporter = "/usr/bin/prometheus-node-exporter";
const char* const prometheus = "/usr/bin/prometheus";

// A port on 127.0.0.1 that nothing listens on now.
int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    throw std::runtime_error(std::string("no free port: ") + std::strerror(errno));
  ::close(s);
  return ntohs(a.sin_port);
}

// A plain HTTP/1.0 GET of 127.0.0.1:port; the status and the body, or status 0 when nothing
// answers.
struct Response {
  int status = 0;
  std::string body;
};

Response http_get(int port, const std::string& target) {
  Response r;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0) return r;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return r;
  }
  const std::string request =
      "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::string reply;
  if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(s, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
  }
  ::close(s);
  const std::size_t end = reply.find("\r\n\r\n");
  if (!reply.starts_with("HTTP/1.") || end == std::string::npos || reply.size() < 12) return r;
  r.status = std::atoi(reply.c_str() + 9);
  r.body = reply.substr(end + 4);
  return r;
}

// A daemon started by the test, its output into a file; stopped by its process id (also when a
// check fails first), and then found gone.
class Daemon {
 public:
  Daemon(const std::vector<std::string>& command, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(command[0] + ": " + std::strerror(error));
  }
  ~Daemon() { stop(); }

  // Ends it with SIGTERM (SIGKILL after 10 s); whether it is gone, reaped and unknown to kill.
  bool stop() {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      if (i == 999) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool gone = ::kill(pid_, 0) != 0 && errno == ESRCH;
    pid_ = -1;
    return gone;
  }

  bool running() const {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// GETs the target until `ready` holds for the response, for up to `seconds`; the last response.
template <class Ready>
Response poll(int port, const std::string& target, int seconds, const Daemon& daemon, Ready ready) {
  Response r;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until && daemon.running()) {
    r = http_get(port, target);
    if (ready(r)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return r;
}

// Runs of both programs at several rank counts, their hosts' names with quotes, backslashes and
// bytes that are not UTF-8 (the slowest workers on the last two), beside membench's own file with
// its record and a run whose rank 0 took no time (a rate of +Inf). Returns the files' names in the
// directory.
std::vector<std::string> awkward_runs(const TempDir& dir) {
  const HostOfRank awkward = [](int rank) {
    const char* const names[] = {"head", "say \"node\"", R"(rack\7)", "caf\xe9 \xff\xfe"};
    std::string name = names[rank % 4];
    if (rank >= 4) name.append("-").append(std::to_string(rank));
    return name;
  };
  std::vector<std::string> names;
  for (const ProgramFacts* program : {&procbench, &membench})
    for (int ranks : {1, 2, 5}) {
      const std::string name = synthetic_file_name(*program, awkward(0), ranks);
      write(
          dir.path() + "/" + name,
          synthetic_result_file(
              *program, ranks, [](int w, int r) { return 0.01 * (1 + w) * (1 + r % 4); }, awkward));
      names.push_back(name);
    }
  write(dir.path() + "/" + fixture_name, fixture_text());
  write(dir.path() + "/" + record_name(fixture_name), fixture_record());
  names.push_back(fixture_name);
  // Low speeds' single phase in no time: membench prints "inf", and the improvement 0.
  std::string instant = replaced(fixture_text(), "spent: 0.782594 Secs", "spent: 0 Secs");
  instant = replaced(instant, "It was: 21.438 Millions", "It was: inf Millions");
  instant = replaced(instant, "it was: 654.234 MB", "it was: inf MB");
  instant = replaced(instant, "Improvements: 2.43647", "Improvements: 0");
  // Of another version, so that it is the latest of its own.
  instant = replaced(instant, "2022.02.17.", "2022.02.18.");
  write(dir.path() + "/instant.txt", instant);
  names.push_back("instant.txt");
  return names;
}

// The lines of the families whose names start with one of the prefixes (the exporter's own Go
// families have summaries, whose _sum and _count lines are no family of their own).
std::string families_of(const std::string& text, std::initializer_list<const char*> prefixes) {
  std::string out;
  for (const std::string& line : split_lines(text)) {
    const std::string name =
        line.starts_with("# ") ? line.substr(std::min<std::size_t>(7, line.size())) : line;
    for (const char* prefix : prefixes)
      if (name.starts_with(prefix)) out += line + "\n";
  }
  return out;
}

// What benchreport metrics writes of the runs, into path (relative to the directory).
std::string metrics_file(const TempDir& dir, const std::vector<std::string>& runs,
                         const std::string& path) {
  const JobResult r = run_benchreport(concat({"metrics", "-o", path}, runs), dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  return read_file(dir.path() + "/" + path);
}

}  // namespace

TEST(Promtool, AcceptsBothProgramsAtSeveralRankCountsWithAwkwardHosts) {
  const TempDir dir;
  const std::string text = metrics_file(dir, awkward_runs(dir), "kelvary.prom");
  const Exposition e = read_exposition(text);
  EXPECT_EQ(e.problems, std::vector<std::string>{});
  std::set<std::string> runs;
  for (const Series& s : e.series)
    runs.insert(s.labels.at("program") + " " + s.labels.at("version") + " " + s.labels.at("ranks"));
  EXPECT_EQ(runs, (std::set<std::string>{"membench 2022.02.17 1", "membench 2022.02.17 2",
                                         "membench 2022.02.17 3", "membench 2022.02.17 5",
                                         "membench 2022.02.18 3", "procbench 2022.02.17 1",
                                         "procbench 2022.02.17 2", "procbench 2022.02.17 5"}));
  EXPECT_NE(text.find(" +Inf\n"), std::string::npos);
  EXPECT_NE(text.find("host=\"say \\\"node\\\"\""), std::string::npos);
  EXPECT_NE(text.find("host=\"rack\\\\7\""), std::string::npos);
  EXPECT_NE(text.find("host=\"caf\xc3\xa9 \xc3\xbf\xc3\xbe\""), std::string::npos);

  JobOptions in_dir;
  in_dir.working_directory = dir.path();
  const JobResult check =
      run_job({"/bin/sh", "-c", std::string(promtool) + " check metrics < kelvary.prom"}, in_dir);
  EXPECT_EQ(check.exit_status, 0);
  EXPECT_EQ(check.out + check.err, "");
}

// The exporter's own reading of the file: every kelvary series with the file's value and help,
// none more, and no scrape error.
TEST(NodeExporter, ServesTheFiguresFromItsTextfileCollector) {
  const TempDir dir;
  const std::vector<std::string> runs = awkward_runs(dir);
  ASSERT_EQ(::mkdir((dir.path() + "/textfiles").c_str(), 0755), 0);
  const Exposition file = read_exposition(metrics_file(dir, runs, "textfiles/kelvary.prom"));
  const int port = free_port();
  Daemon exporter({node_exporter, "--web.listen-address=127.0.0.1:" + std::to_string(port),
                   "--collector.disable-defaults", "--collector.textfile",
                   "--collector.textfile.directory=" + dir.path() + "/textfiles"},
                  dir.path() + "/exporter.log");
  const Response r = poll(port, "/metrics", 30, exporter, [](const Response& r) {
    return r.status == 200 && r.body.find("node_textfile_scrape_error") != std::string::npos;
  });
  ASSERT_EQ(r.status, 200) << read_file(dir.path() + "/exporter.log");
  const Exposition served = read_exposition(families_of(r.body, {"kelvary_", "node_textfile_"}));
  EXPECT_EQ(served.problems, std::vector<std::string>{});

  std::map<std::string, double> kelvary;
  for (const auto& [series, value] : served.values())
    if (series.starts_with("kelvary_")) kelvary[series] = value;
  const std::map<std::string, double> want = file.values();
  ASSERT_EQ(kelvary.size(), want.size());
  for (const auto& [series, value] : want) {
    const auto it = kelvary.find(series);
    ASSERT_NE(it, kelvary.end()) << series;
    if (std::isnan(value))
      EXPECT_TRUE(std::isnan(it->second)) << series;
    else
      EXPECT_EQ(it->second, value) << series;
  }
  for (const auto& [family, help] : file.help) EXPECT_EQ(served.help.at(family), help);
  EXPECT_EQ(served.values().at("node_textfile_scrape_error{}"), 0);
  EXPECT_TRUE(exporter.stop());
  EXPECT_EQ(http_get(port, "/metrics").status, 0);
}

// The README's worked example: a Prometheus server scrapes that exporter once a second, and the
// query a site would alert on finds exactly the hosts of the file below 90 %.
TEST(PrometheusServer, ScrapesTheExporterAndAnswersTheQuery) {
  const TempDir dir;
  const std::vector<std::string> runs = awkward_runs(dir);
  ASSERT_EQ(::mkdir((dir.path() + "/textfiles").c_str(), 0755), 0);
  const Exposition file = read_exposition(metrics_file(dir, runs, "textfiles/kelvary.prom"));
  std::set<std::string> slow;  // program, ranks, workload, host
  for (const Series& s : file.series)
    if (s.name == "kelvary_host_relative_rate_ratio" && s.value < 0.9)
      slow.insert(s.labels.at("program") + "|" + s.labels.at("ranks") + "|" +
                  s.labels.at("workload") + "|" + s.labels.at("host"));
  // Among them the host whose name is not UTF-8, as benchreport maps it.
  ASSERT_EQ(slow.count("membench|5|Low speeds:|caf\xc3\xa9 \xc3\xbf\xc3\xbe"), 1u);

  const int exporter_port = free_port();
  Daemon exporter({node_exporter, "--web.listen-address=127.0.0.1:" + std::to_string(exporter_port),
                   "--collector.disable-defaults", "--collector.textfile",
                   "--collector.textfile.directory=" + dir.path() + "/textfiles"},
                  dir.path() + "/exporter.log");
  write(dir.path() + "/prometheus.yml",
        "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: kelvary\n"
        "    static_configs:\n      - targets: ['127.0.0.1:" +
            std::to_string(exporter_port) + "']\n");
  const int port = free_port();
  Daemon server({prometheus, "--config.file=" + dir.path() + "/prometheus.yml",
                 "--storage.tsdb.path=" + dir.path() + "/tsdb",
                 "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                dir.path() + "/prometheus.log");
  const auto answered = [](const Response& r) {
    return r.status == 200 && nlohmann::json::parse(r.body, nullptr, false)
                                  .value("/data/result/0"_json_pointer, nlohmann::json())
                                  .is_object();
  };
  const Response r = poll(port, "/api/v1/query?query=kelvary_host_relative_rate_ratio%20%3C%200.9",
                          60, server, answered);
  ASSERT_TRUE(answered(r)) << r.status << " " << r.body
                           << read_file(dir.path() + "/prometheus.log");
  std::set<std::string> found;
  const nlohmann::json answer = nlohmann::json::parse(r.body);
  for (const nlohmann::json& result : answer["data"]["result"]) {
    const nlohmann::json& m = result["metric"];
    found.insert(m["program"].get<std::string>() + "|" + m["ranks"].get<std::string>() + "|" +
                 m["workload"].get<std::string>() + "|" + m["host"].get<std::string>());
    EXPECT_EQ(m["job"], "kelvary");
  }
  EXPECT_EQ(found, slow);
  EXPECT_TRUE(server.stop());
  EXPECT_TRUE(exporter.stop());
  EXPECT_EQ(http_get(port, "/-/ready").status, 0);
}
