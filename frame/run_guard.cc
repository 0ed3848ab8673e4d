#include "run_guard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "start_up.h"

namespace frame {

namespace {

constexpr std::size_t reserve_bytes = 8 * 1024 * 1024;
void* reserve = nullptr;

// Written whole by the handler; a message is made ready before it can be needed.
char interruption_message[8192];
volatile sig_atomic_t interruption_message_length = 0;

void set_interruption_message(const std::string& text) {
  interruption_message_length = 0;
  const std::size_t n = std::min(text.size(), sizeof interruption_message);
  std::memcpy(interruption_message, text.data(), n);
  interruption_message_length = static_cast<sig_atomic_t>(n);
}

extern "C" void on_interruption(int signal_number) {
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
  reserve = std::malloc(reserve_bytes);
  // Touched, so the pages are there when they are needed.
  if (reserve) std::memset(reserve, 1, reserve_bytes);
}

void release_memory_reserve() {
  std::free(reserve);
  reserve = nullptr;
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
  set_interruption_message(interrupted() + "the result file \"" + path +
                           "\" is incomplete: it holds the report only up to this point.\n");
}

void interruption_leaves_file_complete(const std::string& path) {
  set_interruption_message(interrupted() + "the result file \"" + path + "\" is complete.\n");
}

void interruption_leaves_no_file() {
  set_interruption_message(interrupted() + "no results were saved.\n");
}

}  // namespace frame
