// The slider captcha that guards sign-in, registration and the password-reset mail. A challenge's
// answer lives in the database, so any instance can check it. A challenge takes one try: within
// a few pixels it becomes solved, otherwise it is spent. A solved id is good for one form
// submission within a few minutes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/rate_limiter.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"

namespace tessaly::service {

struct CaptchaPolicy {
  std::int64_t challengeTtlMs = 2 * 60'000;  // from drawing to the slider's release
  std::int64_t solvedTtlMs = 5 * 60'000;     // from solving to the form's submission
  int tolerancePixels = 4;
};

struct CaptchaChallenge {
  std::string id;
  std::string background;  // PNG data URL
  std::string piece;       // PNG data URL
  int gapY = 0;
};

class CaptchaService {
 public:
  CaptchaService(Database& db, const Clock& clock, Random& random, RateLimiter& limiter,
                 CaptchaPolicy policy = {});

  // A new challenge; limited per client address.
  CaptchaChallenge challenge(std::string_view clientAddress);
  // Checks the slider's offset; throws ServiceError when the challenge is unknown, spent or
  // expired, or the offset is off. Limited per client address.
  void verify(std::string_view id, double x, std::string_view clientAddress);
  // Spends a solved id; throws ServiceError when it is missing, unsolved, spent or expired.
  void consume(std::string_view id);
  void sweep();

 private:
  Database& db_;
  const Clock& clock_;
  Random& random_;
  RateLimiter& limiter_;
  const CaptchaPolicy policy_;
};

}  // namespace tessaly::service
