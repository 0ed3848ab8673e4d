// Each rank's checks of what it computed, run after all timing: per workload a digest of the
// check walk's values and a count of values that differ from a known answer, with what makes a
// digest comparable among ranks (the CPU features by which the math library chooses its code,
// the math libraries loaded). Fixed-size, so that one small collective brings every rank's to
// rank 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "report_texts.h"

namespace frame {

inline constexpr int most_checked_workloads = 4;

struct WorkloadCheck {
  std::uint8_t ran = 0;           // this rank ran the workload, so it was checked
  std::uint8_t has_digest = 0;    // digest holds the check walk's
  std::uint8_t has_answer = 0;    // wrong_values counts against a known answer
  std::uint8_t walk_version = 0;  // of the check that made these, from 1: digests of two differ
  std::uint8_t reserved[4] = {};  // no padding: the struct is sent as bytes
  std::uint64_t digest = 0;
  std::uint64_t wrong_values = 0;
};

struct RankChecks {
  std::int32_t rank = 0;
  std::uint32_t reserved = 0;
  char cpu_features[64] = {};    // "avx avx2 fma", as far as the math library tells them apart
  char math_library[120] = {};   // the files of the math functions the kernels call, " " apart
  WorkloadCheck workloads[most_checked_workloads];  // in program().workloads' order
};

static_assert(sizeof(RankChecks) == 288);

// What a program checks on this rank after all timing: fills checks.workloads.
using RankCheck = void (*)(RankChecks& checks);

// The slot of a workload in RankChecks::workloads: its place among the program's.
WorkloadCheck& check_of(RankChecks& checks, const report_texts::WorkloadTexts& workload);

// This rank's checks: its rank, its CPU features, then the program's check.
RankChecks run_rank_checks(int rank, RankCheck check);

// The file, symbolic links resolved, of the loaded library of this name that defines the symbol;
// "" when none is loaded. Asked of the library itself, not of the symbol's first definition, so
// that a preloaded library in front of it does not change the name.
std::string library_file(const char* soname, const char* symbol);

// Appends the text to the fixed field, " " apart, as far as it fits.
template <std::size_t N>
void append_word(char (&field)[N], const std::string& word);

template <std::size_t N>
void append_word(char (&field)[N], const std::string& word) {
  const std::size_t used = strnlen(field, N);
  const std::size_t gap = used ? 1 : 0;
  if (word.empty() || used + gap + word.size() >= N) return;
  if (gap) field[used] = ' ';
  std::memcpy(field + used + gap, word.data(), word.size());
}

}  // namespace frame
