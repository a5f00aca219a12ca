/*
 * Keeps one fixed-window counter per rule and subject in the rate_limits table and turns an
 * exceeded limit into a 429 ServiceError. hit and record go through count, which bumps or restarts
 * the window in a single upsert. check only reads the row, so it pairs with record: check before
 * an attempt, record after a failure. refuse derives the wait from the window's start, and sweep
 * drops stale rows.
 */
#include "accounts/rate_limiter.h"

#include <string>

#include "api/service_error.h"

namespace tessaly::service {
namespace {

std::string keyOf(const RateRule& rule, std::string_view subject) {
  return std::string(rule.name) + ":" + std::string(subject);
}

}  // namespace

// A scale below 1 becomes 1, so a limit never shrinks to zero.
RateLimiter::RateLimiter(Database& db, const Clock& clock, int scale)
    : db_(db), clock_(clock), scale_(std::max(1, scale)) {}

std::int64_t RateLimiter::limitOf(const RateRule& rule) const {
  // Widened before multiplying: limit 3 at scale 2 allows 6.
  return std::int64_t{rule.limit} * scale_;
}

std::pair<std::int64_t, std::int64_t> RateLimiter::count(const RateRule& rule,
                                                         std::string_view subject) {
  // The boundary is inclusive: a window that started exactly windowMs ago has ended, which matches
  // the strict > in check.
  const std::int64_t now = clock_.nowMs();
  // A window that has ended starts over at this event.
  const auto r = db_.run(
      "INSERT INTO rate_limits (key, window_start, count) VALUES ($1, $2, 1) "
      "ON CONFLICT (key) DO UPDATE SET "
      "  count = CASE WHEN rate_limits.window_start <= $3 THEN 1 ELSE rate_limits.count + 1 END, "
      "  window_start = CASE WHEN rate_limits.window_start <= $3 THEN $2 "
      "                      ELSE rate_limits.window_start END "
      "RETURNING window_start, count",
      {keyOf(rule, subject), now, now - rule.windowMs});
  return {r.first().integer(0), r.first().integer(1)};
}

void RateLimiter::hit(const RateRule& rule, std::string_view subject) {
  const auto [start, n] = count(rule, subject);
  // The refused event is still counted: with limit 3, the fourth hit stores 4 and then refuses.
  if (n > limitOf(rule)) refuse(rule, start);
}

void RateLimiter::record(const RateRule& rule, std::string_view subject) {
  count(rule, subject);
}

void RateLimiter::check(const RateRule& rule, std::string_view subject) {
  const auto r =
      db_.run("SELECT window_start, count FROM rate_limits WHERE key = $1", {keyOf(rule, subject)});
  if (r.empty()) return;
  const std::int64_t start = r.first().integer(0);
  // No event is added here, so merely reaching the limit refuses, whereas hit needs the count to
  // pass it.
  if (start > clock_.nowMs() - rule.windowMs && r.first().integer(1) >= limitOf(rule))
    refuse(rule, start);
}

void RateLimiter::refuse(const RateRule& rule, std::int64_t windowStart) const {
  // The wait is at least one second, rounded up to whole seconds. For example, a refusal 20 s into
  // a 60 s window gives 40. From 120 s on it is shown in minutes, rounded up.
  const std::int64_t waitMs =
      std::max<std::int64_t>(windowStart + rule.windowMs - clock_.nowMs(), 1000);
  const int seconds = static_cast<int>((waitMs + 999) / 1000);
  const std::string wait = seconds < 120 ? std::to_string(seconds) + " 秒"
                                         : std::to_string((seconds + 59) / 60) + " 分钟";
  ServiceError error(429, "rate_limited", "操作过于频繁，请 " + wait + "后再试",
                     {{"retry_after_seconds", seconds}});
  error.retryAfterSeconds = seconds;
  throw error;
}

void RateLimiter::sweep() {
  // No rule's window is longer than kLongestWindow, so a row this old has ended under every rule.
  db_.run("DELETE FROM rate_limits WHERE window_start <= $1",
          {clock_.nowMs() - rate_rules::kLongestWindow});
}

}  // namespace tessaly::service
