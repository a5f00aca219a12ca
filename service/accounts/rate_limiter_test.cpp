/*
 * Drives RateLimiter against a freshly migrated database on both SQLite and Postgres with a
 * hand-moved clock. It checks hit's per-subject windows and the check/record pair, including
 * sweep.
 */
#include "accounts/rate_limiter.h"

#include <gtest/gtest.h>

#include "api/service_error.h"
#include "testing/api_fixture.h"

namespace tessaly::service {
namespace {

using testing::TestBackend;

class RateLimiterTest : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override {
    db_ = Database::open(testing::freshDatabaseUrl(GetParam(), dir_.path()));
    db_->migrate(serviceMigrations());
  }
  testing::TempDir dir_;
  std::unique_ptr<Database> db_;
  // Time moves only through advance, so every expected wait below is exact.
  ManualClock clock_{1'700'000'000'000};
};

constexpr RateRule kRule{"probe", 3, 60'000};

// The Retry-After seconds of the refusal, or 0 when the call passed.
template <typename F>
int refusal(F&& f) {
  try {
    f();
    return 0;
  } catch (const ServiceError& e) {
    EXPECT_EQ(e.status, 429);
    EXPECT_EQ(e.code, "rate_limited");
    return e.retryAfterSeconds;
  }
}

TEST_P(RateLimiterTest, FixedWindowsPerSubject) {
  RateLimiter limiter(*db_, clock_, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(refusal([&] { limiter.hit(kRule, "a@b.cn"); }), 0);
  clock_.advance(std::chrono::seconds(20));
  // This fourth hit comes 20 s into the window, so it is refused with 60 − 20 = 40 s left.
  EXPECT_EQ(refusal([&] { limiter.hit(kRule, "a@b.cn"); }), 40);
  EXPECT_EQ(refusal([&] { limiter.hit(kRule, "other@b.cn"); }), 0);  // counted apart
  clock_.advance(std::chrono::seconds(40));                          // the window has ended
  EXPECT_EQ(refusal([&] { limiter.hit(kRule, "a@b.cn"); }), 0);
}

TEST_P(RateLimiterTest, CheckRefusesOnlyOnceRecordedFailuresReachTheLimit) {
  RateLimiter limiter(*db_, clock_, 2);  // scale 2: six allowed
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(refusal([&] { limiter.check(kRule, "10.0.0.1"); }), 0);
    limiter.record(kRule, "10.0.0.1");
  }
  // All six records fall on the window's first millisecond, so the full 60 s remain.
  EXPECT_EQ(refusal([&] { limiter.check(kRule, "10.0.0.1"); }), 60);
  // 61 minutes passes the 60-minute longest window, so sweep deletes the row.
  clock_.advance(std::chrono::minutes(61));
  limiter.sweep();
  EXPECT_EQ(db_->run("SELECT COUNT(*) FROM rate_limits").first().integer(0), 0);
  // Without a row, check passes.
  EXPECT_EQ(refusal([&] { limiter.check(kRule, "10.0.0.1"); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RateLimiterTest,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         testing::backendTestName);

}  // namespace
}  // namespace tessaly::service
