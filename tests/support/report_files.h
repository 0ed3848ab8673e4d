// benchreport's inputs and runs for its tests: the membench fixture, result files made from the
// tests' own templates, and benchreport run in a directory of them.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/job_runner.h"
#include "support/program_reports.h"

namespace test_support {

// The text of a file in tests/report_fixtures.
std::string report_fixture(const std::string& name);

// membench's own file of 3 ranks (workers on "rack 3 / gpu-07" and "node two"), and the name
// membench gave it.
std::string fixture_text();
extern const char* const fixture_name;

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

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b);

// Each text stands somewhere in the output.
void expect_holds(const std::string& out, std::initializer_list<std::string> texts);

}  // namespace test_support
