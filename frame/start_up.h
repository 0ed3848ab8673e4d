// Start-up: joining the MPI job, the rank's identity, the result file and the banner.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "rank_tables.h"
#include "report_texts.h"

namespace frame {

extern char* newbuffer;  // working directory at program start; null when it could not be read
extern int nproc;
extern int iproc;
extern char proc_name[processor_name_capacity];
extern int nameLength;
extern char resultfile[1024];
extern std::time_t start_time;  // the second that names the result file

// Why the result file could not be created; empty when it was.
extern std::string result_file_error;
extern std::vector<char> filepath;  // the result file's full path, once it is known

// The texts of the running program, set by start_up.
const report_texts::ProgramTexts& program();

// Joins the MPI job and learns this rank's identity; rank 0 also creates the
// result file and its run record, and writes the banner. A job larger than the rank tables stops
// here with a message and a non-zero exit status on every rank.
void start_up(int& argc, char**& argv, const report_texts::ProgramTexts& texts);

// The result file's full path: the start-up working directory, "//", the file
// name; the file name alone when the working directory was not known.
std::string result_file_path(const char* working_directory, const char* file_name,
                             std::size_t capacity);

// The result file name for the given zone, asctime text and processor name,
// with every '/' of the processor name replaced so the file stays in the working directory.
std::string result_file_name(const char* prefix, const char* zone, const char* date_text,
                             const char* processor_name);

}  // namespace frame
