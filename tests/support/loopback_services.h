// Daemons that the tests start themselves on 127.0.0.1 (Prometheus, its node exporter,
// Alertmanager), plain HTTP to them, and a webhook receiver of the tests' own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A port on 127.0.0.1 that nothing listens on now.
int free_port();

// A plain HTTP/1.0 GET of 127.0.0.1:port; the status and the body, or status 0 when nothing
// answers.
struct Response {
  int status = 0;
  std::string body;
};
Response http_get(int port, const std::string& target);

// A daemon started by the test, its output into a file; stopped by its process id (also when a
// check fails first), and then found gone.
class Daemon {
 public:
  Daemon(const std::vector<std::string>& command, const std::string& log);
  ~Daemon() { stop(); }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Ends it with SIGTERM (SIGKILL after 10 s); whether it is gone, reaped and unknown to kill.
  bool stop();
  bool running() const;

 private:
  pid_t pid_ = -1;
};

// GETs the target until `ready` holds for the response, for up to `seconds` and while the daemon
// runs; the last response.
Response poll(int port, const std::string& target, int seconds, const Daemon& daemon,
              const std::function<bool(const Response&)>& ready);

// An HTTP server on 127.0.0.1 that answers every POST with 200 and keeps what it was sent, with
// the time it arrived: what Alertmanager's webhook_configs deliver.
class WebhookReceiver {
 public:
  struct Delivery {
    std::chrono::steady_clock::time_point at;
    std::string target, body;
  };

  WebhookReceiver();
  ~WebhookReceiver();
  WebhookReceiver(const WebhookReceiver&) = delete;
  WebhookReceiver& operator=(const WebhookReceiver&) = delete;

  int port() const { return port_; }
  std::vector<Delivery> deliveries() const;

 private:
  void serve();
  void answer(int connection);

  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Delivery> deliveries_;
  std::thread thread_;
};

}  // namespace test_support
