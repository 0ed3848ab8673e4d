#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <mpi.h>

#include "command_line.h"
#include "facts_gathering.h"
#include "report_lines.h"
#include "run_guard.h"
#include "run_record.h"
#include "shut_down.h"
#include "start_up.h"

namespace frame {

using namespace report_texts;

int shut_down(RankCheck check) {
  if (iproc == 0) {
    text_line(console, "");
    text_line(file, "");
  }
  // After this rank's last timed interval, last message and last report line.
  const std::vector<RankFacts> ranks = gather_rank_facts(read_rank_facts(iproc, proc_name));
  // Once that gather completes every rank's timed intervals have ended, rank 0's included.
  const std::vector<RankChecks> checks = gather_rank_checks(run_rank_checks(iproc, check));
  if (iproc != 0) {
    MPI_Finalize();
    return 0;
  }
  const ProgramTexts& p = program();
  // Closed and checked before the path is claimed, so a failed last write or close, or a file
  // that is gone, is known.
  const std::string path = result_file_path(newbuffer, resultfile, p.path_capacity);
  if (result_file_error.empty()) result_file_error = fout.close_and_check(path);
  const bool saved = result_file_error.empty();
  if (saved)
    interruption_leaves_file_complete(path);
  else
    interruption_leaves_no_file();
  write_run_record(ranks, checks, saved, result_file_error);

  if (p.empty_line_before_path) text_line(console, "");
  if (saved)
    text_line(console, saved_label + path);
  else
    std::cerr << p.name << ": the results were not saved to \"" << path
              << "\": " << result_file_error << std::endl;
  text_line(console, "");
  text_line(console, "");
  text_line(console, exit_prompt);

  std::fflush(stdin);
  std::cin.get();
  MPI_Finalize();
  return saved ? exit_saved : exit_failed;
}

}  // namespace frame
