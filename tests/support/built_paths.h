// Where this build tree put what the tests run. Only built_paths.cc holds the tree's paths, so
// the tests' own units compile alike in every tree, and one tree's objects serve the next.
#pragma once

namespace test_support::built {

extern const char* const tree;  // the build tree itself
extern const char* const procbench;
extern const char* const procbench_small;
extern const char* const membench;
extern const char* const membench_small;
extern const char* const benchreport;
extern const char* const man_page;
extern const char* const fixture_program;
extern const char* const interposer_preload;
extern const char* const signal_preload;
extern const char* const fault_preload;
extern const char* const node_check;
extern const char* const bash_completion;
extern const char* const float_streaming_object;  // the shipped kernel's object file
extern const char* const launcher;                // this tree's flavour's mpiexec
extern const char* const slurm_cluster_dir;
extern const char* const slurm_cpu_cluster_dir;
extern const char* const slurm_scale_cluster_dir;

}  // namespace test_support::built
