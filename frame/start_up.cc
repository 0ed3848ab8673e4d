#include "start_up.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>

#include "build_facts.h"
#include "command_line.h"
#include "open_files.h"
#include "progress.h"
#include "report_lines.h"
#include "run_guard.h"
#include "run_record.h"

namespace frame {

using namespace report_texts;

char* newbuffer = getcwd(nullptr, 0);
int nproc;
int iproc;
char proc_name[processor_name_capacity];
int nameLength;
char resultfile[1024];
std::time_t start_time;
std::string result_file_error;
std::vector<char> filepath;

namespace {

const ProgramTexts* running_program;

void stop_if_job_exceeds_rank_tables() {
  if (nproc <= max_ranks) return;
  if (iproc == 0)
    std::fprintf(stderr,
                 "%s: this job has %d ranks, but at most %d ranks are supported; "
                 "start it with %d ranks or fewer.\n",
                 running_program->name, nproc, max_ranks, max_ranks);
  MPI_Finalize();
  std::exit(exit_failed);
}

// A launcher's count of the job, and what that launcher sets beside it in every process it starts:
// the rank, and the way to its process manager.
struct LaunchVariables {
  const char* size;
  const char* rank;
  std::vector<const char*> process_manager;  // any one of them
  const char* described;                     // the rank and manager, as the message names them
};

const LaunchVariables launchers[] = {
    {.size = "OMPI_COMM_WORLD_SIZE",
     .rank = "OMPI_COMM_WORLD_RANK",
     .process_manager = {"PMIX_RANK", "OMPI_MCA_ess_base_vpid", "OMPI_MCA_orte_hnp_uri"},
     .described = "OMPI_COMM_WORLD_RANK with PMIX_RANK"},
    {.size = "PMI_SIZE",
     .rank = "PMI_RANK",
     .process_manager = {"PMI_FD", "PMI_PORT"},
     .described = "PMI_RANK with PMI_FD or PMI_PORT"},
    {.size = "SLURM_STEP_NUM_TASKS",
     .rank = "SLURM_PROCID",
     .process_manager = {"SLURM_STEP_ID", "SLURM_STEPID"},
     .described = "SLURM_PROCID with SLURM_STEP_ID"}};

// What the environment held before MPI_Init: a singleton's MPI_Init sets some of these variables
// itself (Open MPI's PMIX_RANK), which would make a stale count look launched.
struct Announced {
  std::string size;  // empty: not set
  bool launched = false;
};
Announced announced_at_start[std::size(launchers)];

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

void read_launch_variables() {
  for (std::size_t i = 0; i < std::size(launchers); ++i) {
    const LaunchVariables& launcher = launchers[i];
    const char* size = std::getenv(launcher.size);
    announced_at_start[i].size = size ? size : "";
    announced_at_start[i].launched =
        set(launcher.rank) && std::any_of(launcher.process_manager.begin(),
                                          launcher.process_manager.end(), set);
  }
}

// A build for one MPI started by another MPI's launcher does not fail: every process joins a job
// of its own, and each would run alone and save a file of its own. The launcher's own count of
// the job says so. SLURM_NTASKS is not asked: a batch script's own commands inherit it. A count
// without the rank and process manager its launcher sets with it was left in the environment by
// another job (a shell that kept an mpirun's variables): nothing launched this process.
void stop_if_launcher_is_another_mpis() {
  if (nproc != 1) return;
  for (std::size_t i = 0; i < std::size(launchers); ++i) {
    const LaunchVariables& launcher = launchers[i];
    const char* value = announced_at_start[i].size.c_str();
    if (!*value) continue;
    char* end = nullptr;
    errno = 0;
    const long announced = std::strtol(value, &end, 10);
    if (*end || errno || announced <= 1) return;
    if (!announced_at_start[i].launched) {
      std::fprintf(stderr,
                   "%s: %s=%s is set, but no launcher started this process (its launcher would "
                   "have set %s too): the variable is left from another job and is ignored; "
                   "this run is a job of %d rank.\n",
                   running_program->name, launcher.size, value, launcher.described, nproc);
      continue;
    }
    std::fprintf(stderr,
                 "%s: the launcher started a job of %ld ranks (%s=%s), but MPI gives this process "
                 "a job of %d rank: %s is built for %s and was most likely started by another "
                 "MPI's launcher; start it with %s, that MPI's launcher. Nothing was run.\n",
                 running_program->name, announced, launcher.size, value, nproc,
                 running_program->name, build_facts().mpi_headers, own_launcher());
    MPI_Finalize();
    std::exit(exit_failed);
  }
}

// Said at start-up too, as the result file's failure is.
void warn_of_record(const std::string& path) {
  std::cerr << running_program->name << ": the run record will not be written to " << path << ": "
            << record_file_error << "; the run goes on" << std::endl;
}

void create_result_file() {
  start_time = std::time(nullptr);
  std::tm* local = std::localtime(&start_time);
  const std::string name = result_file_name(running_program->file_name_prefix, local->tm_zone,
                                            std::asctime(local), proc_name);
  errno = 0;
  int record_error = 0;
  const std::string created = fout.create_with_companion(name, file_name_extension, record_out,
                                                         record_extension, record_error);
  std::snprintf(resultfile, sizeof resultfile, "%s", (created.empty() ? name : created).c_str());
  record_file_name = record_name_of(resultfile);
  if (created.empty()) {
    result_file_error =
        std::string("cannot create it: ") + (errno ? std::strerror(errno) : "unknown error");
    record_file_error = "the result file was not created";
    // Said now, not only after a run that may take hours.
    std::cerr << running_program->name << ": the results will not be saved to \""
              << result_file_path(newbuffer, resultfile, running_program->path_capacity)
              << "\": " << result_file_error << "; the run goes on and prints them here"
              << std::endl;
    return;
  }
  interruption_leaves_file_incomplete(
      result_file_path(newbuffer, resultfile, running_program->path_capacity));
  if (record_error) {
    record_file_error = std::string("cannot create it: ") + std::strerror(record_error);
    warn_of_record(record_path());
    return;
  }
  interruption_removes_record(record_file_name);
}

void write_banner() {
  const ProgramTexts& p = *running_program;
  const std::string threads = threads_label + std::to_string(nproc);
  text_line(console, "");
  text_line(console, p.title[console]);
  text_line(console, copyright_line);
  text_line(console, support_line);
  for (int i = 0; i < p.banner_empty_lines; ++i) text_line(console, "");
  text_line(console, threads);
  text_line(console, "");

  text_line(file, p.title[file]);
  text_line(file, "");
  text_line(file, threads);
  text_line(file, "");
}

}  // namespace

const ProgramTexts& program() { return *running_program; }

std::string result_file_path(const char* working_directory, const char* file_name,
                             std::size_t capacity) {
  if (!working_directory) return file_name;
  // The buffer grows past the program's capacity rather than cut a long working directory.
  const int length = std::snprintf(nullptr, 0, "%s//%s", working_directory, file_name);
  filepath.assign(std::max(capacity, static_cast<std::size_t>(length) + 1), '\0');
  std::snprintf(filepath.data(), filepath.size(), "%s//%s", working_directory, file_name);
  return filepath.data();
}

std::string result_file_name(const char* prefix, const char* zone, const char* date_text,
                             const char* processor_name) {
  std::string safe_name = processor_name;
  for (char& c : safe_name)
    if (c == '/') c = '_';
  return std::string(prefix) + zone + file_name_time_mark + date_text + file_name_host_mark +
         safe_name + file_name_extension;
}

void start_up(int& argc, char**& argv, const ProgramTexts& texts) {
  running_program = &texts;
  start_progress_clock();
  // Before MPI_Init, which opens the connections the limit would cut short.
  raise_open_files_limit();
  read_launch_variables();
  MPI_Init(&argc, &argv);
  MPI_Comm_size(MPI_COMM_WORLD, &nproc);
  MPI_Comm_rank(MPI_COMM_WORLD, &iproc);
  // --help, --version or a wrong argument: no run and no result file, on any job size.
  const CommandLine asked = read_command_line(argc, argv, texts, iproc == 0);
  if (asked != CommandLine::run) {
    MPI_Finalize();
    std::exit(asked == CommandLine::done        ? exit_saved
              : asked == CommandLine::unwritten ? exit_failed
                                                : exit_wrong_usage);
  }
  stop_if_launcher_is_another_mpis();
  stop_if_job_exceeds_rank_tables();
  MPI_Get_processor_name(proc_name, &nameLength);
  keep_memory_reserve();
  if (iproc != 0) return;
  guard_against_interruption();
  create_result_file();
  write_banner();
  warn_if_open_files_limit_is_short(nproc);
}

}  // namespace frame
