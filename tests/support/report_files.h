// benchreport's inputs and runs for its tests: the membench fixture, result files made from the
// tests' own templates, and benchreport run in a directory of them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/job_runner.h"
#include "support/program_reports.h"
#include "support/synthetic_files.h"

namespace test_support {

// The text of a file in tests/report_fixtures.
std::string report_fixture(const std::string& name);

// membench's own file of 3 ranks (workers on "rack 3 / gpu-07" and "node two"), and the name
// membench gave it.
std::string fixture_text();
extern const char* const fixture_name;

// The run record of that file (tests/report_fixtures/membench-3-ranks.json): its doubles print
// as the file's figures.
std::string fixture_record();

// "X.json" for "X.txt": the name of a result file's record.
std::string record_name(const std::string& result_file_name);

// Writes the text as the file's whole content.
void write(const std::string& path, const std::string& text);

// benchreport with the arguments, run in the directory.
JobResult run_benchreport(const std::vector<std::string>& args, const std::string& directory);

// The text with the first "from" replaced; throws when it holds none.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// "node0", "node1", ...
std::string node_of_rank(int rank);

// membench's rates, in millions per second, per workload and rank (rank 0: its single phase).
using Rates = std::function<double(int workload, int rank)>;

// A membench file of that many ranks with those rates, every figure as membench computes it.
std::string membench_file(int ranks, const Rates& rates, const HostOfRank& hosts = node_of_rank);

// Writes the texts into the directory as <prefix>0.txt, <prefix>1.txt, ... and returns the names.
std::vector<std::string> write_runs(const TempDir& dir, const std::string& prefix,
                                    const std::vector<std::string>& texts);

// What a synthetic run's record says of what ran it.
struct RunSetUp {
  std::string start = "2026-12-22T01:00:00+00:00", zone = "UTC";
  std::string version = "2022.02.17", compiler = "GNU 12.2.0", kernel_flags = "-O2",
              build_type = "Release";
  std::string mpi_library = "Open MPI v4.1.4, package: Debian OpenMPI, ident: 4.1.4";
  std::string cpu_model = "Virtual CPU 2.4GHz", online_cpus = "0-7";
  // The CPUs a rank may run on; without it, all its host's online CPUs: unbound.
  std::function<std::optional<std::string>(int rank)> cpus;
  // Every workload's iterations, as a kelvary-run/2 record states them; without it the record
  // is of kelvary-run/1, which only the shipped counts wrote.
  std::optional<std::int64_t> iterations;
};

// A run's result file and its record.
struct RunFiles {
  std::string text, record;
};

// The run record of the synthetic run, as the programs write it (kelvary-run/1, or /2 with
// set_up.iterations).
std::string record_of(const SyntheticRun& run, const ProgramFacts& program, int ranks,
                      const HostOfRank& hosts, const RunSetUp& set_up);

// membench_file's run with its record.
RunFiles membench_run_files(int ranks, const Rates& rates, const RunSetUp& set_up = {},
                            const HostOfRank& hosts = node_of_rank);

// Writes each run as <prefix>N.txt with its record <prefix>N.json; returns the .txt names.
std::vector<std::string> write_runs_with_records(const TempDir& dir, const std::string& prefix,
                                                 const std::vector<RunFiles>& runs);

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b);

// Each text stands somewhere in the output.
void expect_holds(const std::string& out, std::initializer_list<std::string> texts);

}  // namespace test_support
