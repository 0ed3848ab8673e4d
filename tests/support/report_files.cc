#include "support/report_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/synthetic_files.h"

namespace test_support {

std::string report_fixture(const std::string& name) {
  return read_file(KELVARY_SOURCE_DIR "/tests/report_fixtures/" + name);
}

std::string fixture_text() { return report_fixture("membench-3-ranks.txt"); }

const char* const fixture_name =
    "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 02:17:47 2026\n @ vm.txt";

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

JobResult run_benchreport(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> command{BENCHREPORT};
  command.insert(command.end(), args.begin(), args.end());
  JobOptions options;
  options.working_directory = directory;
  options.time_limit_seconds = 60;
  return run_job(command, options);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the text has no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

std::string node_of_rank(int rank) { return "node" + std::to_string(rank); }

std::string membench_file(int ranks, const Rates& rates, const HostOfRank& hosts) {
  return synthetic_result_file(
      membench, ranks,
      [&](int w, int r) { return membench.workloads[w].numerator / (rates(w, r) * 1e6); }, hosts);
}

std::vector<std::string> write_runs(const TempDir& dir, const std::string& prefix,
                                    const std::vector<std::string>& texts) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    names.push_back(prefix + std::to_string(i) + ".txt");
    write(dir.path() + "/" + names.back(), texts[i]);
  }
  return names;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void expect_holds(const std::string& out, std::initializer_list<std::string> texts) {
  for (const std::string& text : texts)
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

}  // namespace test_support
