// Counters of attempts per e-mail address and per client address, kept in the database so that
// every instance of the service sees the same counts. Each rule is a fixed window: at most
// `limit` events per `windowMs`, counted from the first event of the window.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/clock.h"
#include "store/database.h"

namespace tessaly::service {

struct RateRule {
  const char* name;  // the counter's key prefix
  int limit;
  std::int64_t windowMs;
};

// The service's rules; README lists them.
namespace rate_rules {
inline constexpr std::int64_t kMinute = 60'000;
inline constexpr RateRule captchaChallengePerAddress{"captcha-challenge:addr", 30, kMinute};
inline constexpr RateRule captchaVerifyPerAddress{"captcha-verify:addr", 30, kMinute};
inline constexpr RateRule signInFailurePerEmail{"sign-in-failure:email", 10, 15 * kMinute};
inline constexpr RateRule signInFailurePerAddress{"sign-in-failure:addr", 50, 15 * kMinute};
inline constexpr RateRule codeMailPerEmailShort{"code-mail:email:1m", 1, kMinute};
inline constexpr RateRule codeMailPerEmail{"code-mail:email", 5, 60 * kMinute};
inline constexpr RateRule codeMailPerAddress{"code-mail:addr", 20, 60 * kMinute};
inline constexpr RateRule codeCheckPerEmail{"code-check:email", 10, 15 * kMinute};
inline constexpr RateRule codeCheckPerAddress{"code-check:addr", 50, 15 * kMinute};
inline constexpr std::int64_t kLongestWindow = 60 * kMinute;
}  // namespace rate_rules

class RateLimiter {
 public:
  // `scale` multiplies every limit (1 in production; load tests raise it).
  RateLimiter(Database& db, const Clock& clock, int scale);

  // Counts one event; throws ServiceError 429 (with Retry-After) when that makes more than the
  // limit in the current window.
  void hit(const RateRule& rule, std::string_view subject);
  // Throws ServiceError 429 when the limit is already reached, without counting.
  void check(const RateRule& rule, std::string_view subject);
  // Counts one event without refusing (for failures, checked by `check` before the next try).
  void record(const RateRule& rule, std::string_view subject);

  // Drops counters whose windows have all ended.
  void sweep();

 private:
  // Counts one event; returns the window's start and count after it.
  std::pair<std::int64_t, std::int64_t> count(const RateRule& rule, std::string_view subject);
  [[noreturn]] void refuse(const RateRule& rule, std::int64_t windowStart) const;
  std::int64_t limitOf(const RateRule& rule) const;

  Database& db_;
  const Clock& clock_;
  const int scale_;
};

}  // namespace tessaly::service
