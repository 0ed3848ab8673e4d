// Runs a command (usually an MPI launcher) as a child process and captures what it prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct JobResult {
  int exit_status = -1;  // -1: killed by a signal or by the time limit
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct JobOptions {
  std::string working_directory;  // empty: the test's own
  std::vector<std::string> env;   // NAME=value entries added to the environment
  int time_limit_seconds = 600;
  bool standard_input_closed = false;  // instead of /dev/null (run_job only)
};

// Runs the command with standard input from /dev/null (or closed) and waits for it.
JobResult run_job(const std::vector<std::string>& command, const JobOptions& options = {});

// A running command whose standard input is a pipe held open by the test
// (or /dev/null when input_from_test is false).
class InteractiveJob {
 public:
  InteractiveJob(const std::vector<std::string>& command, const JobOptions& options,
                 bool input_from_test = true);
  ~InteractiveJob();
  // Reads standard output until it contains text; false as soon as the seconds pass or the job
  // has ended without it (its output drained).
  bool wait_for_output(const std::string& text, int seconds);
  // True while the child has not exited.
  bool running();
  void send(const std::string& text);
  // Sends a signal to the command itself (the launcher), as a user's Ctrl-C or kill would.
  void signal(int signal_number);
  JobResult finish();  // closes standard input and waits

 private:
  void read_available(int timeout_ms);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool out_closed_ = false, err_closed_ = false;  // at end of file
  JobResult result_;
  int time_limit_seconds_;
};

// A fresh empty directory, removed with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Names of the files in it.
  std::vector<std::string> files() const;

 private:
  std::string path_;
};

// Names of the files in a directory.
std::vector<std::string> files_in(const std::string& directory);
std::string read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);

}  // namespace test_support
