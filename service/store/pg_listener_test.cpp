#include "store/pg_listener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "store/database.h"
#include "testing/pg_cluster.h"

namespace tessaly::service {
namespace {

// What the listener heard, waited for from the test's thread.
class Heard {
 public:
  void add(std::string_view payload) {
    std::lock_guard lock(mutex_);
    payloads_.emplace_back(payload);
    cv_.notify_all();
  }
  void resumed() {
    std::lock_guard lock(mutex_);
    ++resumed_;
    cv_.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return payloads_.size() >= count; });
  }
  std::vector<std::string> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  int resumedCount() {
    std::lock_guard lock(mutex_);
    return resumed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> payloads_;
  int resumed_ = 0;
};

TEST(PostgresListener, HearsOnlyCommittedNotificationsAndListensAgainAfterItsConnectionDies) {
  const std::string url =
      testing::sharedPostgresCluster().createDatabase("listener_" + std::to_string(::getpid()));
  auto db = Database::open(url, 2);
  Heard heard;
  PostgresListener listener(url, "tessaly_changes",
                            {[&](std::string_view p) { heard.add(p); }, [&] { heard.resumed(); }});
  ASSERT_TRUE(listener.listening());

  db->transaction([](Connection& c) { c.run("SELECT pg_notify('tessaly_changes', 'one')"); });
  try {
    db->transaction([](Connection& c) {
      c.run("SELECT pg_notify('tessaly_changes', 'rolled back')");
      throw std::runtime_error("abandon");
    });
  } catch (const std::runtime_error&) {
  }
  db->run("SELECT pg_notify('other_channel', 'elsewhere')");
  db->transaction([](Connection& c) { c.run("SELECT pg_notify('tessaly_changes', 'two')"); });
  ASSERT_TRUE(heard.waitFor(2));
  EXPECT_EQ(heard.payloads(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(heard.resumedCount(), 0);

  // The server ends the listener's session, as a restart or a network failure would.
  db->run(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE datname = current_database() AND query LIKE 'LISTEN%'");
  for (int i = 0; i < 400 && (listener.connections() < 2 || !listener.listening()); ++i)
    ::usleep(25'000);
  ASSERT_EQ(listener.connections(), 2);
  EXPECT_EQ(heard.resumedCount(), 1);
  db->run("SELECT pg_notify('tessaly_changes', 'three')");
  ASSERT_TRUE(heard.waitFor(3));
  EXPECT_EQ(heard.payloads().back(), "three");
}

TEST(PostgresListener, StopsPromptlyWhileTheServerCannotBeReached) {
  Heard heard;
  // Nothing listens on port 1: every attempt fails and the listener pauses between them.
  auto listener = std::make_unique<PostgresListener>(
      "postgresql://nobody@127.0.0.1:1/none", "tessaly_changes",
      PostgresListener::Callbacks{[&](std::string_view p) { heard.add(p); }, {}},
      std::chrono::seconds(5));
  EXPECT_FALSE(listener->listening());
  ::usleep(300'000);
  listener.reset();  // returns instead of waiting out the pause
  EXPECT_TRUE(heard.payloads().empty());
}

}  // namespace
}  // namespace tessaly::service
