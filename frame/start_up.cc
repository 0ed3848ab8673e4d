#include "start_up.h"

#include <mpi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "report_lines.h"

namespace frame {

using namespace report_texts;

char* newbuffer = getcwd(nullptr, 0);
int nproc;
int iproc;
char proc_name[processor_name_capacity];
int nameLength;
char resultfile[1024];
std::string result_file_error;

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
  std::exit(EXIT_FAILURE);
}

void create_result_file() {
  std::time_t now = std::time(nullptr);
  std::tm* local = std::localtime(&now);
  const std::string name = result_file_name(running_program->file_name_prefix, local->tm_zone,
                                            std::asctime(local), proc_name);
  errno = 0;
  const std::string created = fout.create(name, file_name_extension);
  std::snprintf(resultfile, sizeof resultfile, "%s", (created.empty() ? name : created).c_str());
  if (created.empty())
    result_file_error =
        std::string("cannot create it: ") + (errno ? std::strerror(errno) : "unknown error");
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
  MPI_Init(&argc, &argv);
  MPI_Comm_size(MPI_COMM_WORLD, &nproc);
  MPI_Comm_rank(MPI_COMM_WORLD, &iproc);
  stop_if_job_exceeds_rank_tables();
  MPI_Get_processor_name(proc_name, &nameLength);
  if (iproc != 0) return;
  create_result_file();
  write_banner();
}

}  // namespace frame
