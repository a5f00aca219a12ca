/*
 * Checks that a two-thread pool runs all fifty tasks before its destructor returns, none of them
 * on the calling thread and on no more than two threads.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace tessaly::host {
namespace {

TEST(WorkerPool, RunsEveryTaskOffTheCallingThreadBeforeItEnds) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::set<int> ran;
  std::set<std::thread::id> threads;
  {
    WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) {
      pool.submit([&, i] {
        std::lock_guard lock(mutex);
        ran.insert(i);
        threads.insert(std::this_thread::get_id());
      });
    }
  }  // the pool ends only after what it was given has run
  std::set<int> all;
  for (int i = 0; i < 50; ++i) all.insert(i);
  // The sets are read without the lock because the pool's destructor has joined its threads, so no
  // task still writes them.
  EXPECT_EQ(ran, all);
  EXPECT_FALSE(threads.contains(caller));
  EXPECT_LE(threads.size(), 2u);
}

}  // namespace
}  // namespace tessaly::host
