#include "support/built_paths.h"

namespace test_support::built {

const char* const tree = KELVARY_BINARY_DIR;
const char* const procbench = PROCBENCH;
const char* const procbench_small = PROCBENCH_SMALL;
const char* const membench = MEMBENCH;
const char* const membench_small = MEMBENCH_SMALL;
const char* const benchreport = BENCHREPORT;
const char* const man_page = MAN_PAGE;
const char* const fixture_program = FIXTURE_PROGRAM;
const char* const interposer_preload = INTERPOSER_PRELOAD;
const char* const signal_preload = SIGNAL_PRELOAD;
const char* const fault_preload = FAULT_PRELOAD;
const char* const node_check = NODE_CHECK;
const char* const bash_completion = BASH_COMPLETION_FILE;
const char* const float_streaming_object = FLOAT_STREAMING_OBJECT;
const char* const launcher = MPIEXEC_EXECUTABLE;
const char* const slurm_cluster_dir = SLURM_CLUSTER_DIR;
const char* const slurm_cpu_cluster_dir = SLURM_CPU_CLUSTER_DIR;
const char* const slurm_scale_cluster_dir = SLURM_SCALE_CLUSTER_DIR;

}  // namespace test_support::built
