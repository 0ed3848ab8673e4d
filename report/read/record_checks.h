// Whether a run record belongs with its result file; its figures at full precision.
#pragma once

#include "result_file.h"

namespace report_texts {
struct ProgramTexts;
}

namespace benchreport {

// Checks that `record` is the record of `file`, which `program` wrote: the program, the start
// and its zone (when the file's name has the programs' format), the rank count, each rank's host,
// and every figure. Each double of the record, printed as the program prints it, is the file's
// text, and so is each figure the program derives from them (MB/sec, the overall rate, the
// improvement, the mean). Then the figures take the record's doubles and file.record the record.
// Throws ParseError "record: not the record of "file": what disagrees".
void join_record(ResultFile& file, RunRecord record, const report_texts::ProgramTexts& program);

}  // namespace benchreport
