// A small fixed pool of worker threads for the host's long-running work (network requests), so
// that the main thread, which runs the window and the page's channel, never waits on them.
// Tasks run in the order given, each on one of the threads. Destroying the pool lets the tasks
// already given finish and joins the threads; callers cancel long tasks first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly::host {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);  // any thread

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tessaly::host
