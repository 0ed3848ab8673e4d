// Both reduced-count programs as the cases of a parameterised test.
#pragma once

#include <ostream>

#include "support/built_paths.h"
#include "support/program_reports.h"

namespace test_support {

struct ReducedCountProgram {
  const char* name;
  const ProgramFacts* program;
  const char* binary;
};

inline void PrintTo(const ReducedCountProgram& c, std::ostream* os) { *os << c.name; }

inline const ReducedCountProgram reduced_count_programs[] = {
    {"ReducedCountProcbench", &procbench, built::procbench_small},
    {"ReducedCountMembench", &membench, built::membench_small},
};

}  // namespace test_support
