// The run record's names, spelled once for the programs that write it and for benchreport that
// reads it: its formats and the key of every member (run_record.schema.json, beside this header,
// says what each holds). The launcher's members are named by its variables, not here.
#pragma once

namespace record_format {

// The record as the programs write it, with each workload's iterations; and as they wrote it
// before, when only the shipped counts wrote records.
inline constexpr const char* current = "kelvary-run/2";
inline constexpr const char* shipped_counts = "kelvary-run/1";

// A record's file is named as its result file is, with this in place of ".txt".
inline constexpr const char* file_extension = ".json";

// Each key once, whichever objects have it.
namespace key {

// The record's own members.
inline constexpr const char* format = "format";
inline constexpr const char* program = "program";
inline constexpr const char* version = "version";  // also the MPI standard's, in mpi
inline constexpr const char* result_file = "result_file";
inline constexpr const char* start = "start";
inline constexpr const char* build = "build";
inline constexpr const char* mpi = "mpi";
inline constexpr const char* job = "job";
inline constexpr const char* ranks = "ranks";
inline constexpr const char* workloads = "workloads";
inline constexpr const char* ended = "ended";

// start
inline constexpr const char* time = "time";
inline constexpr const char* zone = "zone";

// build
inline constexpr const char* compiler = "compiler";
inline constexpr const char* kernel_flags = "kernel_flags";
inline constexpr const char* build_type = "build_type";
inline constexpr const char* mpi_headers = "mpi_headers";

// mpi, with version
inline constexpr const char* library_version = "library_version";

// job, and its Slurm job
inline constexpr const char* slurm = "slurm";
inline constexpr const char* launcher = "launcher";
inline constexpr const char* job_id = "job_id";
inline constexpr const char* step_id = "step_id";
inline constexpr const char* node_list = "node_list";
inline constexpr const char* tasks_per_node = "tasks_per_node";

// each of ranks
inline constexpr const char* rank = "rank";  // also a worker's
inline constexpr const char* host = "host";
inline constexpr const char* cpus = "cpus";
inline constexpr const char* online_cpus = "online_cpus";
inline constexpr const char* numa_nodes = "numa_nodes";
inline constexpr const char* cpu_model = "cpu_model";
inline constexpr const char* kernel = "kernel";
inline constexpr const char* transparent_hugepages = "transparent_hugepages";
inline constexpr const char* governor = "governor";
inline constexpr const char* page_size = "page_size";
inline constexpr const char* memory_total = "memory_total";
inline constexpr const char* libc = "libc";
inline constexpr const char* glibc_tunables = "glibc_tunables";

// each of workloads, its single phase and its workers
inline constexpr const char* title = "title";
inline constexpr const char* iterations = "iterations";
inline constexpr const char* single_phase = "single_phase";
inline constexpr const char* workers = "workers";
inline constexpr const char* seconds = "seconds";
inline constexpr const char* rate = "rate";

// checks, each rank's; its workloads, with title
inline constexpr const char* checks = "checks";
inline constexpr const char* cpu_features = "cpu_features";
inline constexpr const char* math_library = "math_library";
inline constexpr const char* walk_version = "walk_version";
inline constexpr const char* digest = "digest";
inline constexpr const char* wrong_values = "wrong_values";

// ended
inline constexpr const char* saved = "saved";
inline constexpr const char* reason = "reason";

}  // namespace key

// Every key above, each once: the schema names these and no others.
inline constexpr const char* all_keys[] = {
    key::format,
    key::program,
    key::version,
    key::result_file,
    key::start,
    key::build,
    key::mpi,
    key::job,
    key::ranks,
    key::workloads,
    key::ended,
    key::time,
    key::zone,
    key::compiler,
    key::kernel_flags,
    key::build_type,
    key::mpi_headers,
    key::library_version,
    key::slurm,
    key::launcher,
    key::job_id,
    key::step_id,
    key::node_list,
    key::tasks_per_node,
    key::rank,
    key::host,
    key::cpus,
    key::online_cpus,
    key::numa_nodes,
    key::cpu_model,
    key::kernel,
    key::transparent_hugepages,
    key::governor,
    key::page_size,
    key::memory_total,
    key::libc,
    key::glibc_tunables,
    key::title,
    key::iterations,
    key::single_phase,
    key::workers,
    key::seconds,
    key::rate,
    key::checks,
    key::cpu_features,
    key::math_library,
    key::walk_version,
    key::digest,
    key::wrong_values,
    key::saved,
    key::reason,
};

}  // namespace record_format
