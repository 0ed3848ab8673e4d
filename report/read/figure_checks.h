// The figures' own arithmetic: what the printed numbers of one file say of each other.
#pragma once

#include "result_file.h"

namespace report_texts {
struct ProgramTexts;
struct WorkloadTexts;
}  // namespace report_texts

namespace benchreport {

// Every rate against its seconds, every MB/sec against its rate, each overall rate against the
// workers' sum, the improvement and the mean against the overall rate, each within the rounding
// of six significant digits. Throws ParseError at the line of the first figure that does not fit.
void check_figures(const ResultFile& file, const report_texts::ProgramTexts& program);

// The program's texts of a workload it read; it has no other.
const report_texts::WorkloadTexts& texts_of(const report_texts::ProgramTexts& program,
                                            const WorkloadFigures& w);

}  // namespace benchreport
