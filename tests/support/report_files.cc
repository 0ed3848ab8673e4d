#include "support/report_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "number_text.h"

#include "support/built_paths.h"

namespace test_support {

std::string report_fixture(const std::string& name) {
  return read_file(KELVARY_SOURCE_DIR "/tests/report_fixtures/" + name);
}

std::string fixture_text() { return report_fixture("membench-3-ranks.txt"); }

std::string fixture_record() { return report_fixture("membench-3-ranks.json"); }

std::string record_name(const std::string& result_file_name) {
  return result_file_name.substr(0, result_file_name.rfind(".txt")) + ".json";
}

const char* const fixture_name =
    "results_memory_lite_netbsd_sparc64_clusters UTC time Tue Dec 22 02:17:47 2026\n @ vm.txt";

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

JobResult run_benchreport(const std::vector<std::string>& args, const std::string& directory) {
  std::vector<std::string> command{built::benchreport};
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

namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json phase_json(const PhaseDoubles& p) {
  return {{"seconds", p.seconds}, {"rate", p.rate}};  // non-finite ones are written as null
}

ordered_json rank_json(int rank, const std::string& host, const RunSetUp& set_up) {
  const std::optional<std::string> cpus = set_up.cpus ? set_up.cpus(rank) : set_up.online_cpus;
  return {{"rank", rank},
          {"host", benchreport::as_utf8(host)},
          {"cpus", cpus ? ordered_json(*cpus) : ordered_json(nullptr)},
          {"online_cpus", set_up.online_cpus},
          {"numa_nodes", "0"},
          {"cpu_model", set_up.cpu_model},
          {"kernel", "6.1.0-18-amd64"},
          {"transparent_hugepages", "madvise"},
          {"governor", nullptr},
          {"page_size", 4096},
          {"memory_total", std::uint64_t{16} << 30},
          {"libc", "glibc 2.36"},
          {"glibc_tunables", nullptr}};
}

}  // namespace

std::string record_of(const SyntheticRun& run, const ProgramFacts& program, int ranks,
                      const HostOfRank& hosts, const RunSetUp& set_up) {
  ordered_json ranks_json = ordered_json::array(), workloads = ordered_json::array();
  for (int r = 0; r < ranks; ++r) ranks_json.push_back(rank_json(r, hosts(r), set_up));
  for (const WorkloadDoubles& w : run.workloads) {
    ordered_json workers = ordered_json::array();
    for (std::size_t k = 0; k < w.workers.size(); ++k)
      workers.push_back(
          {{"rank", k + 1}, {"seconds", w.workers[k].seconds}, {"rate", w.workers[k].rate}});
    ordered_json workload = {{"title", w.title}};
    if (set_up.iterations) workload["iterations"] = *set_up.iterations;
    workload["single_phase"] = w.single_phase ? phase_json(*w.single_phase) : ordered_json(nullptr);
    workload["workers"] = workers;
    workloads.push_back(workload);
  }
  const ordered_json record = {
      {"format", set_up.iterations ? "kelvary-run/2" : "kelvary-run/1"},
      {"program", program.name},
      {"version", set_up.version},
      {"result_file", "run.txt"},
      {"start", {{"time", set_up.start}, {"zone", set_up.zone}}},
      {"build",
       {{"compiler", set_up.compiler},
        {"kernel_flags", set_up.kernel_flags},
        {"build_type", set_up.build_type},
        {"mpi_headers", "MPI 3.1, Open MPI 4.1.4"}}},
      {"mpi", {{"library_version", set_up.mpi_library}, {"version", "3.1"}}},
      {"job",
       {{"slurm", nullptr}, {"launcher", {{"OMPI_COMM_WORLD_SIZE", std::to_string(ranks)}}}}},
      {"ranks", ranks_json},
      {"workloads", workloads},
      {"ended", {{"saved", true}, {"reason", nullptr}}}};
  return record.dump(2) + "\n";
}

RunFiles membench_run_files(int ranks, const Rates& rates, const RunSetUp& set_up,
                            const HostOfRank& hosts) {
  const SyntheticRun run = synthetic_run(
      membench, ranks,
      [&](int w, int r) { return membench.workloads[w].numerator / (rates(w, r) * 1e6); }, hosts);
  return {run.text, record_of(run, membench, ranks, hosts, set_up)};
}

std::vector<std::string> write_runs_with_records(const TempDir& dir, const std::string& prefix,
                                                 const std::vector<RunFiles>& runs) {
  std::vector<std::string> texts;
  for (const RunFiles& run : runs) texts.push_back(run.text);
  const std::vector<std::string> names = write_runs(dir, prefix, texts);
  for (std::size_t i = 0; i < runs.size(); ++i)
    write(dir.path() + "/" + prefix + std::to_string(i) + ".json", runs[i].record);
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
