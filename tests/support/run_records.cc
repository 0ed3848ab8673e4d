#include "support/run_records.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "support/job_runner.h"

namespace test_support {

namespace {

// Rates in the report's lines and the sums of its summaries are in millions per second.
constexpr double millions = 1e6;

// A line the file must hold after the ones before it.
struct Expected {
  std::string what;
  std::function<bool(const std::string&)> matches;
};

Expected exactly(const std::string& line) {
  return {"\"" + line + "\"", [line](const std::string& l) { return l == line; }};
}

Expected opening_and_ending(const std::string& start, const std::string& end) {
  return {"opening \"" + start + "\" and ending \"" + end + "\"",
          [start, end](const std::string& l) { return l.starts_with(start) && l.ends_with(end); }};
}

void expect_in_order(const std::vector<std::string>& lines, const std::vector<Expected>& expected) {
  std::size_t at = 0;
  for (const Expected& e : expected) {
    while (at < lines.size() && !e.matches(lines[at])) ++at;
    if (at == lines.size()) {
      ADD_FAILURE() << "the result file has no line " << e.what << " where the record puts it";
      return;
    }
    ++at;
  }
}

void single_phase_lines(std::vector<Expected>& e, const WorkloadFacts& f,
                        const nlohmann::json& single) {
  e.push_back(exactly("The system spent: " + printed(single["seconds"]) + " Secs. "));
  e.push_back(
      exactly("It was: " + printed(single["rate"].get<double>() / f.rate_scale) + " " + f.unit));
}

// Each worker's two lines, when the workload prints them, then the sum of the rates.
void multi_phase_lines(std::vector<Expected>& e, const WorkloadFacts& f,
                       const nlohmann::json& workers, const HostOfRank& host_of_rank) {
  double sum = 0;  // in rank order, as rank 0 adds them up
  for (const nlohmann::json& w : workers) {
    const int rank = w["rank"];
    const double rate = w["rate"];
    sum = sum + rate;
    if (!f.per_worker) continue;
    const std::string prefix = "Thread:" + std::to_string(rank) + " @" + host_of_rank(rank) + " ";
    e.push_back(opening_and_ending(prefix, "spent: " + printed(w["seconds"]) + " Secs. "));
    e.push_back(exactly(prefix + "It was: " + printed(rate / f.rate_scale) + " " + f.unit));
  }
  e.push_back(opening_and_ending("Overall, ",
                                 ": " + printed(sum / millions / f.summary_step) + " " + f.unit));
}

void expect_figures(const ProgramRun& run, int ranks, const ProgramFacts& program,
                    const nlohmann::json& workloads, const HostOfRank& host_of_rank) {
  const std::vector<WorkloadFacts> facts = program.workloads_in(ranks);
  ASSERT_EQ(workloads.size(), facts.size());
  std::vector<Expected> singles, multis;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const WorkloadFacts& f = facts[i];
    const nlohmann::json& w = workloads[i];
    EXPECT_EQ(w["title"], f.title);
    ASSERT_EQ(w["single_phase"].is_null(), !f.single_phase) << f.title;
    ASSERT_EQ(w["workers"].size(), static_cast<std::size_t>(ranks - 1)) << f.title;
    for (int r = 1; r < ranks; ++r) EXPECT_EQ(w["workers"][r - 1]["rank"], r) << f.title;
    std::vector<Expected>& single_part = program.single_phases_first ? singles : multis;
    if (f.single_phase) single_phase_lines(single_part, f, w["single_phase"]);
    if (ranks > 1) multi_phase_lines(multis, f, w["workers"], host_of_rank);
  }
  singles.insert(singles.end(), multis.begin(), multis.end());
  expect_in_order(split_lines(run.file_text), singles);
}

void expect_ranks(const nlohmann::json& record_ranks, int ranks, const HostOfRank& host_of_rank) {
  ASSERT_EQ(record_ranks.size(), static_cast<std::size_t>(ranks));
  for (int r = 0; r < ranks; ++r) {
    const nlohmann::json& rank = record_ranks[r];
    EXPECT_EQ(rank["rank"], r);
    EXPECT_EQ(rank["host"], host_of_rank(r)) << "rank " << r;
    ASSERT_TRUE(rank["cpus"].is_string() && rank["online_cpus"].is_string()) << rank;
    const std::set<int> cpus = cpus_of_list(rank["cpus"]);
    const std::set<int> online = cpus_of_list(rank["online_cpus"]);
    EXPECT_FALSE(cpus.empty()) << rank;
    EXPECT_TRUE(std::includes(online.begin(), online.end(), cpus.begin(), cpus.end())) << rank;
  }
}

}  // namespace

std::string record_name_of(const std::string& result_name) {
  return result_name.substr(0, result_name.size() - 4) + ".json";
}

nlohmann::json parsed_record(const std::string& text) {
  const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
  EXPECT_FALSE(record.is_discarded()) << "not JSON:\n" << text;
  return record.is_discarded() ? nlohmann::json() : record;
}

nlohmann::json read_record(const std::string& path) { return parsed_record(read_file(path)); }

std::string schema_complaint(const std::string& record_text) {
  TempDir dir;
  const std::string record_path = dir.path() + "/record.json";
  std::ofstream(record_path, std::ios::binary) << record_text;
  const char* const validate =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "validator = jsonschema.Draft202012Validator(schema)\n"
      "errors = list(validator.iter_errors(json.load(open(sys.argv[2]))))\n"
      "for e in errors: print(list(e.absolute_path), e.message)\n"
      "sys.exit(1 if errors else 0)\n";
  const JobResult check = run_job({PYTHON3, "-c", validate, record_schema, record_path});
  return check.exit_status == 0
             ? ""
             : "status " + std::to_string(check.exit_status) + ": " + check.out + check.err;
}

std::string printed(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::set<int> cpus_of_list(const std::string& list) {
  std::set<int> cpus;
  std::stringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    const std::size_t dash = item.find('-');
    const int first = std::stoi(item.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) cpus.insert(cpu);
  }
  return cpus;
}

nlohmann::json record_of(const ProgramRun& run) {
  if (run.records.size() != 1) return nullptr;
  return parsed_record(run.record_text);
}

void expect_run_record(const ProgramRun& run, int ranks, const ProgramFacts& program,
                       const HostOfRank& host_of_rank) {
  ASSERT_EQ(run.files.size(), 1u);
  ASSERT_EQ(run.records, std::vector<std::string>{record_name_of(run.files[0])});
  EXPECT_NE(run.job.err.find(std::string(program.name) + ": run record written to " +
                             run.directory + "//" + run.records[0] + "\n"),
            std::string::npos)
      << run.job.err;
  EXPECT_EQ(schema_complaint(run.record_text), "");
  const nlohmann::json record = parsed_record(run.record_text);
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["program"], program.name);
  EXPECT_EQ(record["result_file"], run.files[0]);
  EXPECT_EQ(record["ended"], (nlohmann::json{{"saved", true}, {"reason", nullptr}}));
  expect_ranks(record["ranks"], ranks, host_of_rank);
  expect_figures(run, ranks, program, record["workloads"], host_of_rank);
}

}  // namespace test_support
