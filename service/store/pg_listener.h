// A dedicated PostgreSQL connection that LISTENs on one notification channel, on a thread of its
// own, so that waiting for notifications never holds a request thread or a pooled connection.
// When the connection fails it is made again with growing pauses (0.1 s doubling to 30 s); the
// notifications sent while it was down are lost, and `resumed` says so once it listens again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tessaly::service {

class PostgresListener {
 public:
  struct Callbacks {
    // A notification's payload; called on the listener's thread, in the order they committed.
    std::function<void(std::string_view payload)> notified;
    // Listening again after the connection failed.
    std::function<void()> resumed;
  };

  // Starts the thread and waits (at most `firstWait`) until it listens or its first connection
  // attempt failed, so that a service that has started hears every change committed after.
  PostgresListener(std::string url, std::string channel, Callbacks callbacks,
                   std::chrono::milliseconds firstWait = std::chrono::seconds(10));
  // Stops the thread, also while it connects or pauses.
  ~PostgresListener();
  PostgresListener(const PostgresListener&) = delete;
  PostgresListener& operator=(const PostgresListener&) = delete;

  bool listening() const { return listening_; }
  // Connections made, counting the first; for tests of reconnection.
  int connections() const { return connections_; }

 private:
  void loop();
  // Waits until `fd` is readable (or writable) or stop was asked; false when stopping or after
  // `timeout`.
  bool waitFor(int fd, bool write, std::chrono::milliseconds timeout);

  const std::string url_;
  const std::string channel_;
  const Callbacks callbacks_;
  int wake_[2] = {-1, -1};  // a pipe: writing to it interrupts every wait of the thread
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listening_{false};
  std::atomic<int> connections_{0};

  // Guards `firstDone_`: the first attempt's end, which the constructor waits for.
  std::mutex firstMutex_;
  std::condition_variable firstCv_;
  bool firstDone_ = false;

  std::thread thread_;
};

}  // namespace tessaly::service
