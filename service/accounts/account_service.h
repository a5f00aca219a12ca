// Accounts, sign-in, tokens and devices.
//
// - Registration makes an unverified account and mails a 6-digit code (10 minutes, 5 tries);
//   the code comes back through verify-email, which verifies the account and signs the device in.
// - Sign-in needs a verified account, the password and a solved captcha id.
// - A signed-in device holds an access token (1 hour) and a refresh token (30 days). Refreshing
//   exchanges the refresh token for a new pair; the old refresh token is kept, marked as
//   exchanged, and presenting it again ends that device's session (someone else holds a copy).
// - Revoking a device, resetting the password and changing it end sessions at once: tokens are
//   checked against the database on every request.
//
// Every method validates its input and throws ServiceError with the status, code and message the
// client shows; nothing here knows about HTTP beyond the status number.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/captcha.h"
#include "accounts/credentials.h"
#include "accounts/mailer.h"
#include "accounts/rate_limiter.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"

namespace tessaly::service {

struct AccountPolicy {
  std::int64_t accessTtlMs = 60 * 60'000;
  std::int64_t refreshTtlMs = 30LL * 24 * 60 * 60'000;
  std::int64_t codeTtlMs = 10 * 60'000;
  int codeMaxAttempts = 5;
  // A device's last activity is written at most this often, so that reading with a token does
  // not turn every request into a write.
  std::int64_t activityResolutionMs = 60'000;
  // Unverified accounts without a live code are removed after this long.
  std::int64_t unverifiedRetentionMs = 7LL * 24 * 60 * 60'000;
  std::int64_t sweepIntervalMs = 10 * 60'000;
  PasswordCost passwordCost = PasswordCost::interactive();
};

// What the client says about itself at sign-in and e-mail verification.
struct DeviceIdentity {
  std::string clientId;  // the client's own stable id for this installation
  std::string name;
  std::string type;  // "desktop", "android", "web" or empty
};

struct LoginResult {
  std::string userId;
  std::string username;
  std::string email;
  std::string role;
  std::string deviceId;  // the service's id of the device (the id in the device list)
  std::string accessToken;
  std::string refreshToken;
};

struct DeviceInfo {
  std::string id;
  std::string name;
  std::string type;
  std::int64_t lastActiveAt = 0;
  bool revoked = false;
};

// Who is calling, from a valid access token.
struct AuthSession {
  std::string userId;
  std::string deviceId;
};

class AccountService {
 public:
  AccountService(Database& db, const Clock& clock, Random& random, Mailer& mailer,
                 RateLimiter& limiter, CaptchaService& captcha, AccountPolicy policy = {});

  // Each returns the message shown to the user on success.
  std::string registerAccount(std::string_view email, std::string_view password,
                              std::string_view captchaId, std::string_view clientAddress);
  std::string forgotPassword(std::string_view email, std::string_view captchaId,
                             std::string_view clientAddress);
  std::string resetPassword(std::string_view email, std::string_view code,
                            std::string_view newPassword, std::string_view clientAddress);
  std::string changePassword(const AuthSession& session, std::string_view oldPassword,
                             std::string_view newPassword, std::string_view clientAddress);

  LoginResult verifyEmail(std::string_view email, std::string_view code,
                          const DeviceIdentity& device, std::string_view clientAddress);
  LoginResult login(std::string_view email, std::string_view password, std::string_view captchaId,
                    const DeviceIdentity& device, std::string_view clientAddress);
  LoginResult refresh(std::string_view refreshToken);

  // The session of a live access token of a device that is not revoked.
  std::optional<AuthSession> authenticate(std::string_view accessToken);

  std::vector<DeviceInfo> devices(const AuthSession& session);
  // Returns the name as stored (trimmed).
  std::string renameDevice(const AuthSession& session, std::string_view name);
  void revokeDevice(const AuthSession& session, std::string_view deviceId);

  // Removes expired codes, captchas, tokens, counters and abandoned unverified accounts. Runs by
  // itself now and then; public for tests.
  void sweep();

 private:
  struct Email {
    std::string text;  // trimmed, as typed
    std::string key;   // what identifies the account
  };
  Email checkedEmail(std::string_view raw) const;
  DeviceIdentity checkedDevice(const DeviceIdentity& device);
  // Checks a code against the live codes of the address and purpose, counting the try. Returns
  // the matching row's password hash (empty for reset codes), or nothing.
  std::optional<std::string> takeCode(const Email& email, std::string_view purpose,
                                      std::string_view code);
  void mailCode(const Email& email, std::string_view purpose, const std::string& code);
  LoginResult startSession(Connection& c, const std::string& userId, const DeviceIdentity& device);
  void issueTokens(Connection& c, const std::string& userId, const std::string& deviceId,
                   LoginResult& out);
  const std::string& dummyHash();
  void maybeSweep();

  Database& db_;
  const Clock& clock_;
  Random& random_;
  Mailer& mailer_;
  RateLimiter& limiter_;
  CaptchaService& captcha_;
  const AccountPolicy policy_;

  // A hash to verify against when the account does not exist, so that a wrong address costs as
  // long as a wrong password. Made once, on first use.
  std::once_flag dummyOnce_;
  std::string dummyHash_;
  std::atomic<std::int64_t> lastSweepMs_{0};
};

}  // namespace tessaly::service
