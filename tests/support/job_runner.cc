/*
 * Runs a command as a child process, gathers its standard output and error through two nonblocking
 * pipes, and reaps it under a time limit. run_job is an InteractiveJob that goes straight to
 * finish(); a test that talks to its job calls wait_for_output, send or signal first and finish()
 * last. They share pid_, set to -1 once the child is reaped, and result_, to which each read
 * appends. The rest are small helpers for temporary directories, files and lines.
 */
#include "job_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/mpi_launcher.h"

extern char** environ;

namespace test_support {

namespace {

pid_t spawn(const std::vector<std::string>& command, const JobOptions& options, int stdin_fd,
            int stdout_fd, int stderr_fd) {
  // Built before the fork, so the child has only system calls to make. All strings must be in env
  // before envp takes their addresses, since a later push_back could move them.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& e : launcher_env()) env.push_back(e);
  for (const std::string& e : options.env) env.push_back(e);
  std::vector<char*> argv, envp;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (stdin_fd < 0)
      close(0);
    else
      dup2(stdin_fd, 0);
    dup2(stdout_fd, 1);
    dup2(stderr_fd, 2);
    // Own process group, so a timeout can stop the launcher and its ranks.
    setpgid(0, 0);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
      _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when the exec fails. 127 is the shell's status for a command not found, and
    // _exit keeps the child from flushing its copy of the test's stdio buffers.
    _exit(127);
  }
  return pid;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads until the pipe is empty or at its end. An empty pipe that still has a writer makes the
// nonblocking read return -1, hence false; a blocking descriptor would hang here.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    return n == 0;  // end of file
  }
}

int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

JobResult run_job(const std::vector<std::string>& command, const JobOptions& options) {
  InteractiveJob job(command, options, false);
  return job.finish();
}

InteractiveJob::InteractiveJob(const std::vector<std::string>& command, const JobOptions& options,
                               bool input_from_test)
    : time_limit_seconds_(options.time_limit_seconds) {
  int in[2] = {-1, -1}, out[2], err[2];
  // Without input from the test, in[1] stays -1 and so does in_. With standard_input_closed in[0]
  // stays -1 too, which tells spawn to close descriptor 0.
  if (input_from_test ? pipe(in) != 0
                      : !options.standard_input_closed && (in[0] = open("/dev/null", O_RDONLY)) < 0)
    throw std::runtime_error("no standard input for the job");
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_ = spawn(command, options, in[0], out[1], err[1]);
  if (in[0] >= 0) close(in[0]);
  // The test must drop its copies of the write ends: a pipe reaches end of file only when its last
  // writer has closed, and finish() waits for that.
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  set_nonblocking(out_);
  set_nonblocking(err_);
}

InteractiveJob::~InteractiveJob() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

void InteractiveJob::read_available(int timeout_ms) {
  // poll skips negative descriptors, so a stream already at its end cannot wake it at once again
  // and again.
  pollfd fds[2] = {{out_closed_ ? -1 : out_, POLLIN, 0}, {err_closed_ ? -1 : err_, POLLIN, 0}};
  poll(fds, 2, timeout_ms);
  if (!out_closed_) out_closed_ = drain(out_, result_.out);
  if (!err_closed_) err_closed_ = drain(err_, result_.err);
}

// Searches everything read so far, so text that arrived before this call counts too.
bool InteractiveJob::wait_for_output(const std::string& text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (result_.out.find(text) == std::string::npos) {
    if (out_closed_ || std::chrono::steady_clock::now() > deadline) return false;
    // An ended launcher writes no more: what it wrote is in the pipe already.
    const bool ended = !running();
    read_available(ended ? 0 : 100);
    if (ended) return result_.out.find(text) != std::string::npos;
  }
  return true;
}

bool InteractiveJob::running() {
  int status;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  if (done == pid_) {
    result_.exit_status = decode_status(status);
    // The child is reaped and its number may be reused: signal, finish and the destructor act only
    // on a pid_ above 0.
    pid_ = -1;
  }
  return false;
}

void InteractiveJob::send(const std::string& text) {
  if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("write to the job's standard input failed");
}

void InteractiveJob::signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

JobResult InteractiveJob::finish() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds_);
  // The end of both streams ends this loop, not the launcher's exit, so output from ranks that
  // outlive it is still collected.
  while (!out_closed_ || !err_closed_) {
    if (std::chrono::steady_clock::now() > deadline) {
      result_.timed_out = true;
      if (pid_ > 0) kill(-pid_, SIGKILL);
      break;
    }
    read_available(200);
  }
  if (pid_ > 0) {
    int status;
    waitpid(pid_, &status, 0);
    result_.exit_status = result_.timed_out ? -1 : decode_status(status);
    pid_ = -1;
  }
  return result_;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvary-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::files() const { return files_in(path_); }

std::vector<std::string> files_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline starts no further line: "a\nb\n" and "a\nb" both give a and b, and an empty text
// gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace test_support
