// A fixed set of threads for the work that may take long: password hashing (Argon2id takes a core
// and 64 MiB for a good part of a second) and mail (a mail server may keep the line open until its
// timeout). The connection threads hand such requests here and go on serving the rest, so two
// sign-ins or a stuck mail server never hold up synchronisation.
//
// The number of threads bounds how many hashes run at once, and so the memory they take; jobs
// beyond it wait in the queue in arrival order.
//
// Stopping: stop() signals stopToken(), hands every job still waiting `false` (it must then finish
// without doing its work), and waits for the running ones. A job that waits on something outside
// the process watches stopToken() and gives up when it is signalled (SmtpMailer does), so a stop
// never waits for a mail server's timeout.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessaly::service {

class WorkerPool {
 public:
  // `run` is true when the job may do its work, false when the pool stopped before it started.
  // A job must not throw: it answers its own failures.
  using Job = std::function<void(bool run)>;

  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job` for the next free thread. After stop() has begun the job gets `false` at once,
  // on the calling thread.
  void submit(Job job);

  std::stop_token stopToken() const { return stop_.get_token(); }
  int size() const { return static_cast<int>(threads_.size()); }

  // Safe to call twice, and from several threads.
  void stop();

 private:
  void work();

  std::stop_source stop_;
  // Guards `queue_` and `stopping_`.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::once_flag joined_;
  std::vector<std::thread> threads_;
};

}  // namespace tessaly::service
