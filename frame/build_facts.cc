#include "build_facts.h"

#include <mpi.h>

// Two steps, so that a macro's value is spelled and not its name.
#define KELVARY_SPELLED(x) #x
#define KELVARY_SPELL(x) KELVARY_SPELLED(x)

#if defined(__clang__)
#define KELVARY_COMPILER                                                                        \
  "clang " KELVARY_SPELL(__clang_major__) "." KELVARY_SPELL(__clang_minor__) "." KELVARY_SPELL( \
      __clang_patchlevel__)
#elif defined(__GNUC__)
#define KELVARY_COMPILER                                                              \
  "GNU " KELVARY_SPELL(__GNUC__) "." KELVARY_SPELL(__GNUC_MINOR__) "." KELVARY_SPELL( \
      __GNUC_PATCHLEVEL__)
#else
#define KELVARY_COMPILER "unknown " __VERSION__
#endif

#define KELVARY_MPI_STANDARD "MPI " KELVARY_SPELL(MPI_VERSION) "." KELVARY_SPELL(MPI_SUBVERSION)
#if defined(OMPI_MAJOR_VERSION)
#define KELVARY_MPI_HEADERS                                                               \
  KELVARY_MPI_STANDARD ", Open MPI " KELVARY_SPELL(OMPI_MAJOR_VERSION) "." KELVARY_SPELL( \
      OMPI_MINOR_VERSION) "." KELVARY_SPELL(OMPI_RELEASE_VERSION)
#elif defined(MPICH_VERSION)
#define KELVARY_MPI_HEADERS KELVARY_MPI_STANDARD ", MPICH " MPICH_VERSION
#else
#define KELVARY_MPI_HEADERS KELVARY_MPI_STANDARD
#endif

#ifndef KELVARY_KERNEL_FLAGS
#error "KELVARY_KERNEL_FLAGS: build this file through kelvary_build_facts in CMake"
#endif

namespace frame {

const BuildFacts& build_facts() {
  static const BuildFacts facts{.compiler = KELVARY_COMPILER,
                                .kernel_flags = KELVARY_KERNEL_FLAGS,
                                .build_type = KELVARY_BUILD_TYPE,
                                .mpi_headers = KELVARY_MPI_HEADERS};
  return facts;
}

}  // namespace frame
