// How the statistics see a set of result files: groups of runs that compare (one program, one
// version, one rank count, one build), the figures of a workload that are summarised and tested,
// and their values across the runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// "membench with 3 ranks": a group as every output names it.
std::string group_name(const std::string& program, int ranks);
// "membench 2022.02.17 with 3 ranks": the same with the version of its runs.
std::string group_name(const std::string& program, const std::string& version, int ranks);
// "1 run", "3 runs".
std::string runs_text(std::size_t n);

// What a run measured and what built the program that measured it: each workload's iterations,
// and from the run record the compiler, kernel flags, build type and MPI library. A run without a
// record is taken to be of the shipped counts, its build unknown.
struct BuildIdentity {
  struct Count {
    std::string title;
    std::int64_t iterations = 0;
    bool operator==(const Count&) const = default;
  };
  std::vector<Count> iterations;  // each workload's, in the runs' order
  bool recorded = false;
  std::string compiler, kernel_flags, build_type, mpi_library;  // empty without a record
};

// How a group's counts stand to the program's shipped ones.
enum class Counts { shipped, reduced, other };

// A group's build, and what tells it apart from the other groups of its kind.
struct GroupBuild {
  BuildIdentity identity;
  Counts counts = Counts::shipped;
  std::size_t without_record = 0;  // its runs without a record (all of a build not recorded)
  // The differing facts, "iterations 65536 (reduced), kernel flags -DMEMBENCH_ITERATIONS=65536":
  // empty for a group of the shipped counts that is alone of its kind.
  std::string distinction;
};

// What follows a group's name: ", " and its distinction, and " (2 runs without a record)" when
// it pools runs without a record with recorded ones; "" when neither.
std::string build_suffix(const GroupBuild& build);

// What is pooled: runs of one program, version, rank count and build (the statistics, the
// history, the page, the metrics); of one program and build whatever their versions and rank
// counts (the hosts); or of one program, version and rank count whatever their build (compare,
// which names the set-ups of its sides).
enum class Grouping { by_build, program_by_build, any_build };

// Runs that are pooled: a version or a build may measure differently, and a build of other
// counts measures other work.
struct Group {
  std::string program, version;
  int ranks = 0;  // for program_by_build, the first file's
  GroupBuild build;
  std::vector<const ResultFile*> files;  // in the order given
};

// The groups in the order of their first file; the files must outlive them. Runs without a
// record pool with the recorded runs of the shipped counts when those are of one build; else
// they are a group of their own.
std::vector<Group> groups_of(const std::vector<const ResultFile*>& files,
                             Grouping grouping = Grouping::by_build);
std::vector<Group> groups_of(const std::vector<ResultFile>& files,
                             Grouping grouping = Grouping::by_build);

// The group of the same program and rank count among others, of the same version when there is
// one, or null: compare sets versions against each other.
const Group* partner_of(const Group& group, const std::vector<Group>& others);

// One figure of a workload across the runs: single phase, overall or mean.
struct Series {
  const char* name;
  std::optional<Figure> (*pick)(const WorkloadFigures&);
  bool tested;  // compare tests it; the mean repeats the overall at equal rank counts
};

// Single phase, overall and mean, in the order every output lists them.
extern const std::array<Series, 3> all_series;

// The series' values in the runs, finite ones apart from the others (a run whose rate is
// infinite or not a number has no place in a median).
struct Values {
  std::vector<double> finite;
  std::size_t not_finite = 0;
  std::size_t runs() const { return finite.size() + not_finite; }
};

// The series of the workload of that title in each of the files that has it.
Values values_of(const std::vector<const ResultFile*>& files, const std::string& title,
                 const Series& series);

// The workloads in the order of the first file that has each; one of its figures stands for
// all of that title (its unit and printed scale).
std::vector<const WorkloadFigures*> workload_kinds(const std::vector<const ResultFile*>& files);

}  // namespace benchreport
