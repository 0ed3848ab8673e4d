#include "run_record.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "build_facts.h"
#include "json_writer.h"
#include "report_texts.h"
#include "run_figures.h"
#include "run_guard.h"
#include "run_record_keys.h"
#include "start_up.h"

namespace frame {

ResultFileStream record_out;
std::string record_file_name;
std::string record_file_error;

namespace {

namespace key = record_format::key;

// The launcher's variables of the job's size and this rank's place in it.
constexpr const char* launcher_variables[] = {"OMPI_COMM_WORLD_SIZE",
                                              "OMPI_COMM_WORLD_RANK",
                                              "OMPI_COMM_WORLD_LOCAL_SIZE",
                                              "PMI_SIZE",
                                              "PMI_RANK",
                                              "PMIX_RANK",
                                              "SLURM_NTASKS",
                                              "SLURM_PROCID",
                                              "SLURM_LOCALID"};

void string_or_null(JsonWriter& j, const char* value) {
  if (value)
    j.string(value);
  else
    j.null();
}

// "2026-12-22T03:40:00+03:00": the second that names the result file, in its zone.
void write_start(JsonWriter& j) {
  std::tm local{};
  localtime_r(&start_time, &local);
  char time_text[64];
  std::strftime(time_text, sizeof time_text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = (local.tm_gmtoff < 0 ? -local.tm_gmtoff : local.tm_gmtoff) / 60;
  char offset[16];
  std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", local.tm_gmtoff < 0 ? '-' : '+',
                offset_minutes / 60 % 100, offset_minutes % 60);
  j.key(key::start);
  j.begin_object();
  j.key(key::time);
  j.string(std::string(time_text) + offset);
  j.key(key::zone);
  j.string(local.tm_zone ? local.tm_zone : "");
  j.end_object();
}

void write_build_and_mpi(JsonWriter& j) {
  const BuildFacts& b = build_facts();
  j.key(key::build);
  j.begin_object();
  j.key(key::compiler);
  j.string(b.compiler);
  j.key(key::kernel_flags);
  j.string(b.kernel_flags);
  j.key(key::build_type);
  j.string(b.build_type);
  j.key(key::mpi_headers);
  j.string(b.mpi_headers);
  j.end_object();

  char library[MPI_MAX_LIBRARY_VERSION_STRING + 1] = {};
  int length = 0;
  MPI_Get_library_version(library, &length);
  std::string library_text(library, strnlen(library, sizeof library));
  library_text.erase(library_text.find_last_not_of(" \t\r\n\v\f") + 1);
  int version = 0, subversion = 0;
  MPI_Get_version(&version, &subversion);
  j.key(key::mpi);
  j.begin_object();
  j.key(key::library_version);
  j.string(library_text);
  j.key(key::version);
  j.string(std::to_string(version) + "." + std::to_string(subversion));
  j.end_object();
}

void write_job(JsonWriter& j) {
  j.key(key::job);
  j.begin_object();
  j.key(key::slurm);
  if (!std::getenv("SLURM_JOB_ID")) {
    j.null();
  } else {
    const char* node_list = std::getenv("SLURM_JOB_NODELIST");
    j.begin_object();
    j.key(key::job_id);
    string_or_null(j, std::getenv("SLURM_JOB_ID"));
    j.key(key::step_id);
    string_or_null(j, std::getenv("SLURM_STEP_ID"));
    j.key(key::node_list);
    string_or_null(j, node_list ? node_list : std::getenv("SLURM_NODELIST"));
    j.key(key::tasks_per_node);
    string_or_null(j, std::getenv("SLURM_TASKS_PER_NODE"));
    j.end_object();
  }
  j.key(key::launcher);
  j.begin_object();
  for (const char* name : launcher_variables)
    if (const char* value = std::getenv(name)) {
      j.key(name);
      j.string(value);
    }
  j.end_object();
  j.end_object();
}

// A fixed field's text up to its NUL, never past the field.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

template <std::size_t N>
void text_fact(JsonWriter& j, const RankFacts& f, Fact which, const char* name,
               const char (&field)[N]) {
  j.key(name);
  if (is_known(f, which))
    j.string(field_text(field));
  else
    j.null();
}

void number_fact(JsonWriter& j, const RankFacts& f, Fact which, const char* name,
                 std::int64_t value) {
  j.key(name);
  if (is_known(f, which))
    j.integer(value);
  else
    j.null();
}

void write_rank(JsonWriter& j, const RankFacts& f) {
  j.begin_object();
  j.key(key::rank);
  j.integer(f.rank);
  j.key(key::host);
  j.string(field_text(f.host));
  text_fact(j, f, Fact::cpus, key::cpus, f.cpus);
  text_fact(j, f, Fact::online_cpus, key::online_cpus, f.online_cpus);
  text_fact(j, f, Fact::numa_nodes, key::numa_nodes, f.numa_nodes);
  text_fact(j, f, Fact::cpu_model, key::cpu_model, f.cpu_model);
  text_fact(j, f, Fact::kernel, key::kernel, f.kernel);
  text_fact(j, f, Fact::transparent_hugepages, key::transparent_hugepages, f.transparent_hugepages);
  text_fact(j, f, Fact::governor, key::governor, f.governor);
  number_fact(j, f, Fact::page_size, key::page_size, f.page_size);
  number_fact(j, f, Fact::memory_total, key::memory_total, f.memory_total);
  text_fact(j, f, Fact::libc, key::libc, f.libc);
  text_fact(j, f, Fact::glibc_tunables, key::glibc_tunables, f.glibc_tunables);
  j.end_object();
}

void write_phase(JsonWriter& j, const PhaseFigures& p, bool with_rank) {
  j.begin_object();
  if (with_rank) {
    j.key(key::rank);
    j.integer(p.rank);
  }
  j.key(key::seconds);
  j.number(p.seconds);
  j.key(key::rate);
  j.number(p.rate);
  j.end_object();
}

// Each workload the report holds, in its order: with one rank, only those of a single phase.
void write_workloads(JsonWriter& j) {
  j.key(key::workloads);
  j.begin_array();
  for (const report_texts::WorkloadTexts* w : program().workloads) {
    if (!w->single_phase && nproc == 1) continue;
    const WorkloadFigures figures = kept_figures(*w);
    j.begin_object();
    j.key(key::title);
    j.string(w->title);
    j.key(key::iterations);
    j.integer(static_cast<long long>(w->iterations));
    j.key(key::single_phase);
    if (w->single_phase && figures.single_phase)
      write_phase(j, *figures.single_phase, false);
    else
      j.null();
    j.key(key::workers);
    j.begin_array();
    for (const PhaseFigures& p : figures.workers) write_phase(j, p, true);
    j.end_array();
    j.end_object();
  }
  j.end_array();
}

// Each rank's checks: per workload it ran, the version of its check walk, the walk's digest and
// the values that differ from a known answer, each null where the workload has none.
void write_checks(JsonWriter& j, const std::vector<RankChecks>& checks) {
  j.key(key::checks);
  j.begin_array();
  const auto& workloads = program().workloads;
  for (const RankChecks& c : checks) {
    j.begin_object();
    j.key(key::rank);
    j.integer(c.rank);
    j.key(key::cpu_features);
    j.string(field_text(c.cpu_features));
    j.key(key::math_library);
    j.string(field_text(c.math_library));
    j.key(key::workloads);
    j.begin_array();
    for (std::size_t i = 0; i < workloads.size() && i < most_checked_workloads; ++i) {
      const WorkloadCheck& w = c.workloads[i];
      if (!w.ran) continue;
      j.begin_object();
      j.key(key::title);
      j.string(workloads[i]->title);
      j.key(key::walk_version);
      j.integer(w.walk_version);
      j.key(key::digest);
      if (w.has_digest) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(w.digest));
        j.string(hex);
      } else {
        j.null();
      }
      j.key(key::wrong_values);
      if (w.has_answer)
        j.integer(static_cast<long long>(w.wrong_values));
      else
        j.null();
      j.end_object();
    }
    j.end_array();
    j.end_object();
  }
  j.end_array();
}

}  // namespace

std::string record_path() {
  return newbuffer ? std::string(newbuffer) + "//" + record_file_name : record_file_name;
}

std::string record_name_of(const std::string& result_name) {
  const std::string extension = report_texts::file_name_extension;
  const std::size_t stem =
      result_name.ends_with(extension) ? result_name.size() - extension.size() : result_name.size();
  return result_name.substr(0, stem) + record_extension;
}

std::string run_record_text(const std::vector<RankFacts>& ranks,
                            const std::vector<RankChecks>& checks, bool saved,
                            const std::string& reason) {
  JsonWriter j;
  j.begin_object();
  j.key(key::format);
  j.string(record_format::current);
  j.key(key::program);
  j.string(program().name);
  j.key(key::version);
  j.string(KELVARY_VERSION);
  j.key(key::result_file);
  j.string(resultfile);
  write_start(j);
  write_build_and_mpi(j);
  write_job(j);
  j.key(key::ranks);
  j.begin_array();
  for (const RankFacts& f : ranks) write_rank(j, f);
  j.end_array();
  write_workloads(j);
  write_checks(j, checks);
  j.key(key::ended);
  j.begin_object();
  j.key(key::saved);
  j.boolean(saved);
  j.key(key::reason);
  if (saved)
    j.null();
  else
    j.string(reason);
  j.end_object();
  j.end_object();
  return j.text();
}

void write_run_record(const std::vector<RankFacts>& ranks, const std::vector<RankChecks>& checks,
                      bool saved, const std::string& reason) {
  const std::string path = record_path();
  if (record_file_error.empty()) {
    record_out << run_record_text(ranks, checks, saved, reason);
    record_file_error = record_out.close_and_check(path, true);
  }
  if (record_file_error.empty()) {
    interruption_leaves_record_complete(path);
    std::cerr << program().name << ": run record written to " << path << std::endl;
  } else {
    interruption_leaves_no_record();
    std::cerr << program().name << ": the run record was not written to " << path << ": "
              << record_file_error << std::endl;
  }
}

}  // namespace frame
