// How the statistics see a set of result files: groups of runs that compare (one program, one
// version, one rank count), the figures of a workload that are summarised and tested, and their
// values across the runs.
#pragma once

#include <array>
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

// Runs of one program and version with one number of ranks: the only runs that are pooled (a
// version may measure differently).
struct Group {
  std::string program, version;
  int ranks = 0;
  std::vector<const ResultFile*> files;  // in the order given
};

// The groups in the order of their first file; the files must outlive them.
std::vector<Group> groups_of(const std::vector<ResultFile>& files);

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
