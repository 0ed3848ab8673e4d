#include "support/loopback_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A socket bound to 127.0.0.1:port (0: any free port), and the port it got.
int bound_socket(int port, int& bound_port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(port);
  socklen_t length = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    const int error = errno;
    if (s >= 0) ::close(s);
    throw std::runtime_error(std::string("no socket on 127.0.0.1: ") + std::strerror(error));
  }
  bound_port = ntohs(a.sin_port);
  return s;
}

}  // namespace

int free_port() {
  int port = 0;
  ::close(bound_socket(0, port));
  return port;
}

Response http_get(int port, const std::string& target) {
  Response r;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = loopback(port);
  if (s < 0) return r;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return r;
  }
  const std::string request =
      "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::string reply;
  if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(s, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
  }
  ::close(s);
  const std::size_t end = reply.find("\r\n\r\n");
  if (!reply.starts_with("HTTP/1.") || end == std::string::npos || reply.size() < 12) return r;
  r.status = std::atoi(reply.c_str() + 9);
  r.body = reply.substr(end + 4);
  return r;
}

Daemon::Daemon(const std::vector<std::string>& command, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error(command[0] + ": " + std::strerror(error));
}

bool Daemon::stop() {
  if (pid_ <= 0) return true;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    if (i == 999) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool gone = ::kill(pid_, 0) != 0 && errno == ESRCH;
  pid_ = -1;
  return gone;
}

bool Daemon::running() const {
  int status = 0;
  return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
}

Response poll(int port, const std::string& target, int seconds, const Daemon& daemon,
              const std::function<bool(const Response&)>& ready) {
  Response r;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until && daemon.running()) {
    r = http_get(port, target);
    if (ready(r)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return r;
}

WebhookReceiver::WebhookReceiver() {
  socket_ = bound_socket(0, port_);
  if (::listen(socket_, 16) != 0) {
    ::close(socket_);
    throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  }
  thread_ = std::thread([this] { serve(); });
}

WebhookReceiver::~WebhookReceiver() {
  stopping_ = true;
  thread_.join();
  ::close(socket_);
}

std::vector<WebhookReceiver::Delivery> WebhookReceiver::deliveries() const {
  const std::lock_guard lock(mutex_);
  return deliveries_;
}

// Wakes every 100 ms to see whether the test is done with it.
void WebhookReceiver::serve() {
  while (!stopping_) {
    pollfd p{socket_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

// One request: its headers, then as many bytes of body as Content-Length says; a sender that
// stalls for 5 s is dropped.
void WebhookReceiver::answer(int connection) {
  const timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request;
  std::size_t header_end = std::string::npos, length = 0;
  char buffer[65536];
  while (true) {
    if (header_end == std::string::npos) {
      header_end = request.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        std::string headers = request.substr(0, header_end);
        std::transform(headers.begin(), headers.end(), headers.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const std::size_t field = headers.find("\r\ncontent-length:");
        if (field != std::string::npos)
          length = std::strtoul(headers.c_str() + field + 17, nullptr, 10);
      }
    }
    if (header_end != std::string::npos && request.size() >= header_end + 4 + length) break;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, n);
  }
  const auto at = std::chrono::steady_clock::now();
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
  const std::size_t target_start = request.find(' ') + 1;
  const std::size_t target_end = request.find(' ', target_start);
  const std::lock_guard lock(mutex_);
  deliveries_.push_back({at, request.substr(target_start, target_end - target_start),
                         request.substr(header_end + 4, length)});
}

}  // namespace test_support
