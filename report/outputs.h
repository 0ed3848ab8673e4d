// What benchreport prints: each function returns the whole text, so nothing is written before
// every input file has been read.
#pragma once

#include <string>
#include <vector>

#include "result_file.h"

namespace benchreport {

// Files of different programs where one program's runs are asked for.
class MixedProgramsError : public InputError {
 public:
  using InputError::InputError;
};

// One JSON document for all the files.
std::string to_json(const std::vector<ResultFile>& files);
// One long table: a row per file, workload, phase and rank.
std::string to_csv(const std::vector<ResultFile>& files);
// Repeated runs of one program. Throws MixedProgramsError when the files mix programs.
std::string summary(const std::vector<ResultFile>& files);
// B against A, per workload; both groups of one program.
std::string compare(const std::vector<ResultFile>& a, const std::vector<ResultFile>& b);
// An SVG picture of one file: a panel per workload, a bar per worker.
std::string chart(const ResultFile& file);

// The shortest text that reads back as the same double.
std::string number_text(double value);
// Six significant digits, as the result files print numbers.
std::string six_digits(double value);

}  // namespace benchreport
