// benchreport metrics against the real components, as Debian packages them: promtool checks the
// text; the node exporter, started here on 127.0.0.1 at a port of its own, serves it from its
// textfile collector; a Prometheus server scrapes that exporter and answers a query. Each daemon
// is stopped by its process id, and found gone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "support/exposition_text.h"
#include "support/loopback_services.h"
#include "support/report_files.h"

using namespace test_support;

namespace {

const char* const promtool = "/usr/bin/promtool";
const char* const node_exporter = "/usr/bin/prometheus-node-exporter";
const char* const prometheus = "/usr/bin/prometheus";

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

// The site guide's worked example: a Prometheus server scrapes that exporter once a second, and the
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
