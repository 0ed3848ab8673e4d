#include "run_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "start_up.h"

namespace frame {

namespace {

constexpr std::size_t reserve_bytes = 8 * 1024 * 1024;
void* reserve = MAP_FAILED;

// Written whole by the handler; a message is made ready before it can be needed.
char interruption_message[8192];
volatile sig_atomic_t interruption_message_length = 0;

// The record file the handler removes while it is set.
char record_to_remove[4096];
volatile sig_atomic_t removes_record = 0;

// The message's two parts: the result file's, and the run record's after it.
std::string result_part;
std::string record_part = "; no run record was written.\n";

void set_interruption_message() {
  const std::string text = result_part + record_part;
  interruption_message_length = 0;
  const std::size_t n = std::min(text.size(), sizeof interruption_message);
  std::memcpy(interruption_message, text.data(), n);
  interruption_message_length = static_cast<sig_atomic_t>(n);
}

void remove_record_now() {
  if (removes_record) unlink(record_to_remove);
}

extern "C" void on_interruption(int signal_number) {
  remove_record_now();
  const sig_atomic_t n = interruption_message_length;
  if (n > 0) {
    const ssize_t ignored = write(STDERR_FILENO, interruption_message, static_cast<size_t>(n));
    (void)ignored;
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

std::string interrupted() { return std::string(program().name) + ": interrupted; "; }

}  // namespace

void keep_memory_reserve() {
  // Mapped, not touched: an address-space limit and strict overcommit count the mapping itself,
  // and a cgroup limit kills the rank whatever it holds, so touched pages would only cost
  // resident memory on every rank. A mapping of its own is never folded away nor served from
  // pages malloc has already touched.
  if (reserve == MAP_FAILED)
    reserve =
        mmap(nullptr, reserve_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

void release_memory_reserve() {
  if (reserve != MAP_FAILED) munmap(reserve, reserve_bytes);
  reserve = MAP_FAILED;
}

void guard_against_interruption() {
  interruption_leaves_no_file();
  struct sigaction guard {};
  guard.sa_handler = on_interruption;
  sigemptyset(&guard.sa_mask);
  // A hang-up (a closed terminal or ssh connection) ends the run like a kill.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &guard, nullptr);
}

void interruption_leaves_file_incomplete(const std::string& path) {
  result_part = interrupted() + "the result file \"" + path +
                "\" is incomplete: it holds the report only up to this point";
  set_interruption_message();
}

void interruption_leaves_file_complete(const std::string& path) {
  result_part = interrupted() + "the result file \"" + path + "\" is complete";
  set_interruption_message();
}

void interruption_leaves_no_file() {
  result_part = interrupted() + "no results were saved";
  set_interruption_message();
}

void interruption_removes_record(const std::string& name) {
  removes_record = 0;
  if (name.size() >= sizeof record_to_remove) return;
  std::memcpy(record_to_remove, name.c_str(), name.size() + 1);
  removes_record = 1;
  record_part = "; no run record was written.\n";
  set_interruption_message();
}

void interruption_leaves_record_complete(const std::string& path) {
  removes_record = 0;
  record_part = "; the run record \"" + path + "\" is complete.\n";
  set_interruption_message();
}

void interruption_leaves_no_record() {
  removes_record = 0;
  record_part = "; no run record was written.\n";
  set_interruption_message();
}

void remove_unfinished_record() {
  remove_record_now();
  removes_record = 0;
}

}  // namespace frame
