// How the running program was built. build_facts.cc is compiled into each program, not into the
// frame, so that it holds that program's own kernels' flags (kelvary_build_facts in CMake).
#pragma once

namespace frame {

struct BuildFacts {
  const char* compiler;      // "GNU 12.2.0", "clang 14.0.6"
  const char* kernel_flags;  // the compile flags of the program's kernels
  const char* build_type;    // CMake's, "Release"
  const char* mpi_headers;   // "MPI 3.1, Open MPI 4.1.4"
};

const BuildFacts& build_facts();

}  // namespace frame
