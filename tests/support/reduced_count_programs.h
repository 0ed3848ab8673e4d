// Both reduced-count programs as the cases of a parameterised test. The including test target
// defines PROCBENCH_SMALL and MEMBENCH_SMALL, the programs' paths.
#pragma once

#include <ostream>

#include "support/program_reports.h"

namespace test_support {

struct ReducedCountProgram {
  const char* name;
  const ProgramFacts* program;
  const char* binary;
};

inline void PrintTo(const ReducedCountProgram& c, std::ostream* os) { *os << c.name; }

inline const ReducedCountProgram reduced_count_programs[] = {
    {"ReducedCountProcbench", &procbench, PROCBENCH_SMALL},
    {"ReducedCountMembench", &membench, MEMBENCH_SMALL},
};

}  // namespace test_support
