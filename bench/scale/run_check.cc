// The scale tests' checks on a run made outside them (bench/scale-2048.sh): every line of the
// console and of the result file exact, each worker naming its host, and the run record agreeing.
//   run_check procbench|membench RANKS RANKS_A_HOST EXIT_STATUS DIRECTORY STDOUT_FILE STDERR_FILE
// DIRECTORY is the run's working directory, holding nothing but what the program saved there;
// rank R ran on host node(R / RANKS_A_HOST + 1). Exit status 0 when every check passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/job_runner.h"
#include "support/program_reports.h"

using namespace test_support;

namespace {

struct Arguments {
  const ProgramFacts* program = nullptr;
  int ranks = 0, slots = 0, exit_status = -1;
  std::string directory, out, err;
} arguments;

TEST(Run, EveryLineExactWithEachWorkersHost) {
  ProgramRun run;
  run.directory = arguments.directory;
  run.job.exit_status = arguments.exit_status;
  run.job.out = read_file(arguments.out);
  run.job.err = read_file(arguments.err);
  for (const std::string& name : files_in(run.directory))
    (name.ends_with(".txt")    ? run.files
     : name.ends_with(".json") ? run.records
                               : run.others)
        .push_back(name);
  if (run.files.size() == 1) run.file_text = read_file(run.directory + "/" + run.files[0]);
  if (run.records.size() == 1) run.record_text = read_file(run.directory + "/" + run.records[0]);
  const int slots = arguments.slots;
  expect_program_run(run, arguments.ranks, *arguments.program,
                     [slots](int r) { return "node" + std::to_string(r / slots + 1); });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 8) {
    std::cerr << "usage: run_check procbench|membench RANKS RANKS_A_HOST EXIT_STATUS DIRECTORY "
                 "STDOUT_FILE STDERR_FILE\n";
    return 2;
  }
  const std::string program = argv[1];
  arguments.program = program == "procbench"  ? &procbench
                      : program == "membench" ? &membench
                                              : nullptr;
  if (arguments.program == nullptr) {
    std::cerr << "run_check: unknown program \"" << program << "\"\n";
    return 2;
  }
  arguments.ranks = std::atoi(argv[2]);
  arguments.slots = std::atoi(argv[3]);
  arguments.exit_status = std::atoi(argv[4]);
  arguments.directory = argv[5];
  arguments.out = argv[6];
  arguments.err = argv[7];
  return RUN_ALL_TESTS();
}
