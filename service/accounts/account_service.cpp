/*
 * Manages accounts against the database: registration with an emailed code, verification that
 * opens a session, password login, refresh-token rotation, access-token checks, password reset and
 * change, and the device list. Emailed codes are stored only as purpose-bound hashes in
 * email_codes. Tokens are stored as SHA-256 hashes in auth_tokens, each tied to a row in devices,
 * and revoking a device deletes its tokens. Rate limits, captcha consumption and input checks run
 * before database work. The shared mutable state is the lazily built dummy hash and the last sweep
 * time, which several entry points advance through maybeSweep.
 */
#include "accounts/account_service.h"

#include "accounts/secrets.h"
#include "api/service_error.h"
#include "shell/log.h"

namespace tessaly::service {
namespace {

// The purpose is both a column of email_codes and part of the code hash, so a verify code can
// never match as a reset code.
constexpr std::string_view kVerifyPurpose = "verify";
constexpr std::string_view kResetPurpose = "reset";

ServiceError invalidCode() {
  // One text for a wrong, expired, exhausted or never-sent code: a reset code must not tell
  // whether the address has an account.
  return ServiceError(400, "invalid_code", "验证码错误或已过期");
}

ServiceError unauthorized() {
  return ServiceError(401, "unauthorized", "登录已失效，请重新登录");
}

// Binds a code to its purpose and address. For example, "verify:" + key + ":123456" is hashed, so
// the same digits give different hashes for another address or purpose.
std::string codeHash(std::string_view purpose, const std::string& emailKey, std::string_view code) {
  return sha256Hex(std::string(purpose) + ":" + emailKey + ":" + std::string(code));
}

constexpr std::size_t kUsernameMaxLength = 32;

std::string checkedCode(std::string_view raw) {
  std::string code = trimText(raw);
  if (!sync::isValidCode(code)) throw ServiceError(400, "invalid_code_format", "请输入 6 位验证码");
  return code;
}

// The new-password rules; `prefix` is "" or "新" so the message names the field it is about. Too
// long has a message of its own, so it is told apart from the rest of the core's rule.
void checkNewPassword(std::string_view password, const char* prefix) {
  if (sync::characterCount(password) > sync::kPasswordMaxLength)
    throw ServiceError(400, "password_too_long", std::string(prefix) + "密码最多 128 位");
  if (!sync::isValidPassword(password))
    throw ServiceError(400, "weak_password",
                       std::string(prefix) + "密码需至少 8 位且包含字母和数字");
}

}  // namespace

// Every collaborator is held by reference, so each must outlive the service.
AccountService::AccountService(Database& db, const Clock& clock, Random& random, Mailer& mailer,
                               RateLimiter& limiter, CaptchaService& captcha, AccountPolicy policy)
    : db_(db),
      clock_(clock),
      random_(random),
      mailer_(mailer),
      limiter_(limiter),
      captcha_(captcha),
      policy_(policy) {}

// `text` keeps the trimmed spelling used in mail and stored as the address. `key` is the emailKey
// form used for every lookup and rate limit.
AccountService::Email AccountService::checkedEmail(std::string_view raw) const {
  std::string text = trimText(raw);
  if (!isUsableEmail(text)) throw ServiceError(400, "invalid_email", "邮箱格式不正确");
  std::string key = emailKey(text);
  return {std::move(text), std::move(key)};
}

DeviceIdentity AccountService::checkedDevice(const DeviceIdentity& device) {
  DeviceIdentity out;
  out.clientId = trimText(device.clientId);
  // The 128 limit counts bytes of the trimmed id, not characters.
  if (out.clientId.size() > 128 || hasControlCharacter(out.clientId))
    throw ServiceError(400, "invalid_device", "设备信息无效");
  // A client that sends no id of its own gets a new device at each sign-in.
  if (out.clientId.empty()) out.clientId = random_.uuid();
  out.type = device.type;
  // An empty type is accepted and stored as is.
  if (!out.type.empty() && out.type != "desktop" && out.type != "android" && out.type != "web")
    throw ServiceError(400, "invalid_device", "设备信息无效");
  // The name comes from the platform, not from the user: an over-long one is cut, not refused.
  out.name = trimText(device.name);
  if (hasControlCharacter(out.name)) throw ServiceError(400, "invalid_device", "设备信息无效");
  out.name = cutToCharacters(out.name, sync::kDeviceNameMaxLength);
  return out;
}

// The hash is built once, thread-safely, from a random password at the configured cost. A login
// for an unknown address can then verify against it and take as long as a real check.
const std::string& AccountService::dummyHash() {
  std::call_once(dummyOnce_,
                 [this] { dummyHash_ = hashPassword(random_.token(16), policy_.passwordCost); });
  return dummyHash_;
}

// compare_exchange lets only one caller per interval run the sweep. The stamp is taken before
// sweeping, so a sweep that fails is not retried until the next interval.
void AccountService::maybeSweep() {
  const std::int64_t now = clock_.nowMs();
  std::int64_t last = lastSweepMs_.load();
  if (now - last < policy_.sweepIntervalMs) return;
  if (!lastSweepMs_.compare_exchange_strong(last, now)) return;  // another thread does it
  try {
    sweep();
  } catch (const std::exception& e) {
    logLine(std::string("housekeeping failed: ") + e.what());
  }
}

void AccountService::sweep() {
  const std::int64_t now = clock_.nowMs();
  captcha_.sweep();
  limiter_.sweep();
  // Expired codes go first, so the user cleanup below can find unverified accounts whose last code
  // has just expired.
  db_.run("DELETE FROM email_codes WHERE expires_at <= $1", {now});
  // Driven by the device list through the (device_id, kind, expires_at) index, so it costs in
  // devices and expired rows, not in the size of the table; an index on expires_at alone would
  // cost every refresh one more page to write.
  db_.run(
      "DELETE FROM auth_tokens WHERE device_id IN (SELECT id FROM devices) "
      "AND kind IN ('access', 'refresh') AND expires_at <= $1",
      {now});
  // Removes accounts never verified, not re-registered within the retention window, and left with
  // no live code of any purpose.
  db_.run(
      "DELETE FROM users WHERE verified_at IS NULL AND updated_at < $1 AND NOT EXISTS "
      "(SELECT 1 FROM email_codes WHERE email_codes.email_key = users.email_key)",
      {now - policy_.unverifiedRetentionMs});
}

void AccountService::mailCode(const Email& email, std::string_view purpose,
                              const std::string& code) {
  MailMessage m;
  m.to = email.text;
  // Whole minutes, rounded down. A codeTtlMs of 600000 gives 10.
  const int minutes = static_cast<int>(policy_.codeTtlMs / 60'000);
  if (purpose == kVerifyPurpose) {
    m.subject = "Tessaly 注册验证码";
    m.body = "你好！\n\n你正在注册 Tessaly 账号，验证码是：" + code + "\n\n验证码 " +
             std::to_string(minutes) + " 分钟内有效。如果这不是你本人的操作，请忽略本邮件。\n";
  } else {
    m.subject = "Tessaly 密码重置验证码";
    m.body = "你好！\n\n你正在重置 Tessaly 账号的密码，验证码是：" + code + "\n\n验证码 " +
             std::to_string(minutes) +
             " 分钟内有效。如果这不是你本人的操作，请忽略本邮件，你的密码不会改变。\n";
  }
  mailer_.send(m);
}

// Checks the input, consumes the captcha and applies limits, then creates or refreshes the
// unverified account and stores a verify code with the chosen password hash. Mail is sent only
// after the transaction commits.
std::string AccountService::registerAccount(std::string_view rawEmail, std::string_view password,
                                            std::string_view captchaId,
                                            std::string_view clientAddress) {
  maybeSweep();
  const Email email = checkedEmail(rawEmail);
  checkNewPassword(password, "");
  captcha_.consume(captchaId);
  // The per-address count comes first: it also bounds how fast one client can learn which
  // addresses have accounts.
  limiter_.hit(rate_rules::codeMailPerAddress, clientAddress);
  const ServiceError taken(409, "email_taken", "该邮箱已注册，请直接登录");
  const auto existing = db_.run("SELECT verified_at FROM users WHERE email_key = $1", {email.key});
  // Only a verified account blocks registration. An unverified one is overwritten by the insert
  // below.
  if (!existing.empty() && !existing.first().isNull(0)) throw taken;
  // The per-address limits are counted only after the taken check, so attempts on a verified
  // address never use them up.
  limiter_.hit(rate_rules::codeMailPerEmailShort, email.key);
  limiter_.hit(rate_rules::codeMailPerEmail, email.key);

  // The slow hash runs outside the transaction, so it holds no database locks.
  const std::string passwordHash = hashPassword(password, policy_.passwordCost);
  const std::string code = newCode(random_);
  const std::int64_t now = clock_.nowMs();
  const std::string username =
      cutToCharacters(email.text.substr(0, email.text.rfind('@')), kUsernameMaxLength);
  bool verifiedMeanwhile = false;
  db_.transaction([&](Connection& c) {
    // An unverified account takes the newest registration's address spelling and password; a
    // verified one is never touched.
    verifiedMeanwhile =
        c.run(
             "INSERT INTO users (id, email, email_key, username, role, password_hash, "
             "  verified_at, created_at, updated_at) "
             "VALUES ($1, $2, $3, $4, 'user', $5, NULL, $6, $6) "
             "ON CONFLICT (email_key) DO UPDATE SET email = excluded.email, "
             "  username = excluded.username, password_hash = excluded.password_hash, "
             "  updated_at = excluded.updated_at "
             "WHERE users.verified_at IS NULL "
             "RETURNING id",
             {random_.uuid(), email.text, email.key, username, passwordHash, now})
            .empty();
    if (verifiedMeanwhile) return;
    // Earlier verify codes for the address are kept. Each carries the password hash chosen with
    // it, and takeCode counts tries against all of them together.
    c.run(
        "INSERT INTO email_codes (id, email_key, purpose, code_hash, password_hash, attempts, "
        "  expires_at, created_at) VALUES ($1, $2, $3, $4, $5, 0, $6, $7)",
        {random_.uuid(), email.key, std::string(kVerifyPurpose),
         codeHash(kVerifyPurpose, email.key, code), passwordHash, now + policy_.codeTtlMs, now});
  });
  if (verifiedMeanwhile) throw taken;
  try {
    // The account and code are already committed, so a failed send leaves them in place and the
    // client gets 503 and may register again.
    mailCode(email, kVerifyPurpose, code);
  } catch (const MailError& e) {
    logLine(std::string("registration mail not sent: ") + e.what());
    throw ServiceError(503, "mail_failed", "验证码邮件发送失败，请稍后重试");
  }
  return "验证码已发送，请查收邮箱";
}

// Counts one try against every live code of the purpose and address, and compares each stored hash
// with the wanted one. On a match, it deletes all codes of that purpose and returns the matched
// row's password_hash column. With a codeMaxAttempts of 5, the sixth try finds no live rows
// whatever the code.
std::optional<std::string> AccountService::takeCode(const Email& email, std::string_view purpose,
                                                    std::string_view code) {
  const std::string wanted = codeHash(purpose, email.key, code);
  std::optional<std::string> matched;
  db_.transaction([&](Connection& c) {
    matched.reset();
    // Every try counts against every live code of the address, so more codes do not mean more
    // guesses.
    const auto live = c.run(
        "UPDATE email_codes SET attempts = attempts + 1 "
        "WHERE email_key = $1 AND purpose = $2 AND expires_at > $3 AND attempts < $4 "
        "RETURNING code_hash, password_hash",
        {email.key, std::string(purpose), clock_.nowMs(), std::int64_t{policy_.codeMaxAttempts}});
    for (const Row& row : live.rows) {
      // The compare runs on every row without stopping early. When several match, the last one
      // wins.
      if (equalSecrets(row.text(0), wanted)) matched = row.text(1);
    }
    if (matched) {
      c.run("DELETE FROM email_codes WHERE email_key = $1 AND purpose = $2",
            {email.key, std::string(purpose)});
    }
  });
  return matched;
}

LoginResult AccountService::verifyEmail(std::string_view rawEmail, std::string_view rawCode,
                                        const DeviceIdentity& rawDevice,
                                        std::string_view clientAddress) {
  const Email email = checkedEmail(rawEmail);
  const std::string code = checkedCode(rawCode);
  const DeviceIdentity device = checkedDevice(rawDevice);
  // The limits are counted before the code is looked at, so every try costs a hit, right or wrong.
  limiter_.hit(rate_rules::codeCheckPerEmail, email.key);
  limiter_.hit(rate_rules::codeCheckPerAddress, clientAddress);
  const auto passwordHash = takeCode(email, kVerifyPurpose, code);
  if (!passwordHash) throw invalidCode();

  LoginResult result;
  bool found = false;
  db_.transaction([&](Connection& c) {
    // The password is the one chosen together with this code.
    const std::int64_t now = clock_.nowMs();
    // COALESCE keeps the first verification time. The password is still replaced by the one stored
    // with the code.
    const auto user = c.run(
        "UPDATE users SET password_hash = $2, verified_at = COALESCE(verified_at, $3), "
        "  updated_at = $3 WHERE email_key = $1 RETURNING id",
        {email.key, *passwordHash, now});
    found = !user.empty();
    if (found) result = startSession(c, user.first().text(0), device);
  });
  // An account removed since the code was sent answers like a wrong code.
  if (!found) throw invalidCode();
  return result;
}

LoginResult AccountService::login(std::string_view rawEmail, std::string_view password,
                                  std::string_view captchaId, const DeviceIdentity& rawDevice,
                                  std::string_view clientAddress) {
  maybeSweep();
  if (trimText(rawEmail).empty() || password.empty())
    throw ServiceError(400, "missing_credentials", "请输入邮箱和密码");
  const Email email = checkedEmail(rawEmail);
  const DeviceIdentity device = checkedDevice(rawDevice);
  captcha_.consume(captchaId);
  // check only tests the failure limits. record, below, adds a failure only when the password was
  // wrong, so successful logins never count.
  limiter_.check(rate_rules::signInFailurePerEmail, email.key);
  limiter_.check(rate_rules::signInFailurePerAddress, clientAddress);

  const auto user =
      db_.run("SELECT id, password_hash, verified_at FROM users WHERE email_key = $1", {email.key});
  bool ok = false;
  // An over-long password counts as a failure without being hashed.
  if (sync::characterCount(password) <= sync::kPasswordMaxLength) {
    // Without an account the hash is still computed, so the answer's timing tells nothing.
    ok = verifyPassword(user.empty() ? dummyHash() : user.first().text(1), password) &&
         !user.empty();
  }
  if (!ok) {
    limiter_.record(rate_rules::signInFailurePerEmail, email.key);
    limiter_.record(rate_rules::signInFailurePerAddress, clientAddress);
    throw ServiceError(400, "invalid_credentials", "邮箱或密码错误");
  }
  const Row& u = user.first();
  // The verification state is revealed only after the password has proven correct.
  if (u.isNull(2))
    throw ServiceError(403, "email_not_verified",
                       "邮箱尚未验证，请在「注册」中重新获取验证码完成验证");
  const std::string userId = u.text(0);
  // A hash made at an older cost is replaced on a successful login, outside the session
  // transaction.
  if (passwordNeedsRehash(u.text(1), policy_.passwordCost)) {
    db_.run("UPDATE users SET password_hash = $2 WHERE id = $1",
            {userId, hashPassword(password, policy_.passwordCost)});
  }
  LoginResult result;
  db_.transaction([&](Connection& c) { result = startSession(c, userId, device); });
  return result;
}

LoginResult AccountService::startSession(Connection& c, const std::string& userId,
                                         const DeviceIdentity& device) {
  const std::int64_t now = clock_.nowMs();
  // The same installation signing in again is the same device: it keeps its id and any name the
  // user gave it, and is no longer revoked.
  const auto d = c.run(
      "INSERT INTO devices (id, user_id, client_id, device_name, device_type, created_at, "
      "  last_active_at, revoked_at) VALUES ($1, $2, $3, $4, $5, $6, $6, NULL) "
      "ON CONFLICT (user_id, client_id) DO UPDATE SET "
      "  device_name = CASE WHEN devices.device_name = '' THEN excluded.device_name "
      "                     ELSE devices.device_name END, "
      "  device_type = excluded.device_type, last_active_at = excluded.last_active_at, "
      "  revoked_at = NULL "
      "RETURNING id",
      {random_.uuid(), userId, device.clientId, device.name, device.type, now});
  // The id of the new row, or the existing row's id when the installation is already known.
  const std::string deviceId = d.first().text(0);
  // One session per device: an earlier one of the same installation ends here.
  c.run("DELETE FROM auth_tokens WHERE device_id = $1", {deviceId});
  LoginResult result;
  issueTokens(c, userId, deviceId, result);
  return result;
}

// Only the tokens' SHA-256 hashes are stored. The raw tokens leave the service only through `out`.
void AccountService::issueTokens(Connection& c, const std::string& userId,
                                 const std::string& deviceId, LoginResult& out) {
  const std::int64_t now = clock_.nowMs();
  out.accessToken = newToken(random_);
  out.refreshToken = newToken(random_);
  const char* insert =
      "INSERT INTO auth_tokens (token_hash, kind, device_id, user_id, expires_at, rotated_at, "
      "  created_at) VALUES ($1, $2, $3, $4, $5, NULL, $6)";
  c.run(insert, {sha256Hex(out.accessToken), std::string("access"), deviceId, userId,
                 now + policy_.accessTtlMs, now});
  c.run(insert, {sha256Hex(out.refreshToken), std::string("refresh"), deviceId, userId,
                 now + policy_.refreshTtlMs, now});
  const auto u = c.run("SELECT username, email, role FROM users WHERE id = $1", {userId}).first();
  out.userId = userId;
  out.username = u.text(0);
  out.email = u.text(1);
  out.role = u.text(2);
  out.deviceId = deviceId;
}

LoginResult AccountService::refresh(std::string_view refreshToken) {
  maybeSweep();
  if (refreshToken.empty()) throw unauthorized();
  const std::string hash = sha256Hex(refreshToken);
  // Set inside the transaction and acted on after it commits, so the revocation on reuse is kept
  // even though an error follows.
  enum class Outcome { Renewed, Unknown, Reused } outcome = Outcome::Unknown;
  LoginResult result;
  db_.transaction([&](Connection& c) {
    outcome = Outcome::Unknown;
    const std::int64_t now = clock_.nowMs();
    // Marking the token exchanged is the claim: of two refreshes with one token, one wins and
    // the other finds it exchanged.
    const auto claimed = c.run(
        "UPDATE auth_tokens SET rotated_at = $2 "
        "WHERE token_hash = $1 AND kind = 'refresh' AND rotated_at IS NULL AND expires_at > $2 "
        "RETURNING device_id, user_id",
        {hash, now});
    if (claimed.empty()) {
      // An unclaimed token that was rotated earlier is a replay. An unknown or expired one simply
      // stays Unknown.
      const auto old = c.run(
          "SELECT device_id FROM auth_tokens "
          "WHERE token_hash = $1 AND kind = 'refresh' AND rotated_at IS NOT NULL",
          {hash});
      if (old.empty()) return;
      outcome = Outcome::Reused;
      const std::string deviceId = old.first().text(0);
      // On a replay the whole device is revoked and all its tokens are removed, which signs out
      // whoever holds either copy.
      c.run("UPDATE devices SET revoked_at = $2 WHERE id = $1 AND revoked_at IS NULL",
            {deviceId, now});
      c.run("DELETE FROM auth_tokens WHERE device_id = $1", {deviceId});
      return;
    }
    const std::string deviceId = claimed.first().text(0);
    const std::string userId = claimed.first().text(1);
    const auto device = c.run(
        "SELECT last_active_at FROM devices WHERE id = $1 AND revoked_at IS NULL", {deviceId});
    // On a revoked device the claim still commits, marking the token rotated, but no tokens are
    // issued and the caller gets 401.
    if (device.empty()) return;
    // last_active_at is written only when older than the resolution. With a resolution of 60000
    // ms, a refresh 30 s after the last recorded activity writes nothing.
    if (device.first().integer(0) < now - policy_.activityResolutionMs)
      c.run("UPDATE devices SET last_active_at = $2 WHERE id = $1", {deviceId, now});
    // Old access tokens are removed, but the rotated refresh row stays so that a later replay of
    // it can be detected.
    c.run("DELETE FROM auth_tokens WHERE device_id = $1 AND kind = 'access'", {deviceId});
    issueTokens(c, userId, deviceId, result);
    outcome = Outcome::Renewed;
  });
  switch (outcome) {
    case Outcome::Renewed:
      return result;
    case Outcome::Reused:
      logLine("a refresh token was presented again after its exchange; the device is signed out");
      throw ServiceError(401, "refresh_token_reused", "登录状态已失效，请重新登录");
    case Outcome::Unknown:
      break;
  }
  throw unauthorized();
}

// Returns the user and device for an unexpired access token on an unrevoked device, and nothing
// for an empty, unknown or expired token. It also updates last activity at the same resolution as
// refresh.
std::optional<AuthSession> AccountService::authenticate(std::string_view accessToken) {
  if (accessToken.empty()) return std::nullopt;
  const std::int64_t now = clock_.nowMs();
  const auto r = db_.run(
      "SELECT t.user_id, t.device_id, d.last_active_at FROM auth_tokens t "
      "JOIN devices d ON d.id = t.device_id "
      "WHERE t.token_hash = $1 AND t.kind = 'access' AND t.expires_at > $2 "
      "  AND d.revoked_at IS NULL",
      {sha256Hex(accessToken), now});
  if (r.empty()) return std::nullopt;
  AuthSession session{r.first().text(0), r.first().text(1)};
  if (r.first().integer(2) < now - policy_.activityResolutionMs)
    db_.run("UPDATE devices SET last_active_at = $2 WHERE id = $1", {session.deviceId, now});
  return session;
}

std::string AccountService::forgotPassword(std::string_view rawEmail, std::string_view captchaId,
                                           std::string_view clientAddress) {
  maybeSweep();
  const Email email = checkedEmail(rawEmail);
  captcha_.consume(captchaId);
  // Counted by address whether or not it has an account, so the limits tell nothing either.
  limiter_.hit(rate_rules::codeMailPerEmailShort, email.key);
  limiter_.hit(rate_rules::codeMailPerEmail, email.key);
  limiter_.hit(rate_rules::codeMailPerAddress, clientAddress);
  // The same answer is returned whether or not the address has an account.
  const std::string answer = "若该邮箱已注册，验证码已发送";
  const auto user = db_.run("SELECT email FROM users WHERE email_key = $1", {email.key});
  if (user.empty()) return answer;

  const std::string code = newCode(random_);
  const std::int64_t now = clock_.nowMs();
  db_.transaction([&](Connection& c) {
    // Only the newest reset code is good.
    c.run("DELETE FROM email_codes WHERE email_key = $1 AND purpose = $2",
          {email.key, std::string(kResetPurpose)});
    c.run(
        "INSERT INTO email_codes (id, email_key, purpose, code_hash, password_hash, attempts, "
        "  expires_at, created_at) VALUES ($1, $2, $3, $4, NULL, 0, $5, $6)",
        {random_.uuid(), email.key, std::string(kResetPurpose),
         codeHash(kResetPurpose, email.key, code), now + policy_.codeTtlMs, now});
  });
  try {
    // Mail goes to the spelling stored with the account, not to the one typed here.
    mailCode({user.first().text(0), email.key}, kResetPurpose, code);
  } catch (const MailError& e) {
    // Answering differently would tell that the address has an account.
    logLine(std::string("password reset mail not sent: ") + e.what());
  }
  return answer;
}

// Checks the input and limits and spends a reset code. Only then does it hash the new password,
// store it, and revoke every device of the account.
std::string AccountService::resetPassword(std::string_view rawEmail, std::string_view rawCode,
                                          std::string_view newPassword,
                                          std::string_view clientAddress) {
  const Email email = checkedEmail(rawEmail);
  const std::string code = checkedCode(rawCode);
  checkNewPassword(newPassword, "");
  limiter_.hit(rate_rules::codeCheckPerEmail, email.key);
  limiter_.hit(rate_rules::codeCheckPerAddress, clientAddress);
  // The code is spent before the slow hash, so wrong guesses cost no hashing.
  if (!takeCode(email, kResetPurpose, code)) throw invalidCode();
  const std::string hash = hashPassword(newPassword, policy_.passwordCost);
  db_.transaction([&](Connection& c) {
    const std::int64_t now = clock_.nowMs();
    // Receiving the code proves the mailbox, so an unverified account becomes verified; every
    // device must sign in again with the new password.
    const auto user = c.run(
        "UPDATE users SET password_hash = $2, verified_at = COALESCE(verified_at, $3), "
        "  updated_at = $3 WHERE email_key = $1 RETURNING id",
        {email.key, hash, now});
    // With no matching account, the code is already spent, nothing changes, and the success text
    // is still returned.
    if (user.empty()) return;
    const std::string userId = user.first().text(0);
    c.run("UPDATE devices SET revoked_at = $2 WHERE user_id = $1 AND revoked_at IS NULL",
          {userId, now});
    c.run("DELETE FROM auth_tokens WHERE user_id = $1", {userId});
  });
  return "密码已重置，请使用新密码登录";
}

// Requires the old password, with the same failure limits as login, keyed by the account's email
// key. A success revokes every device except the session's own.
std::string AccountService::changePassword(const AuthSession& session, std::string_view oldPassword,
                                           std::string_view newPassword,
                                           std::string_view clientAddress) {
  if (oldPassword.empty()) throw ServiceError(400, "missing_old_password", "请输入原密码");
  checkNewPassword(newPassword, "新");
  const auto user =
      db_.run("SELECT password_hash, email_key FROM users WHERE id = $1", {session.userId});
  if (user.empty()) throw unauthorized();
  const std::string key = user.first().text(1);
  limiter_.check(rate_rules::signInFailurePerEmail, key);
  limiter_.check(rate_rules::signInFailurePerAddress, clientAddress);
  if (sync::characterCount(oldPassword) > sync::kPasswordMaxLength ||
      !verifyPassword(user.first().text(0), oldPassword)) {
    limiter_.record(rate_rules::signInFailurePerEmail, key);
    limiter_.record(rate_rules::signInFailurePerAddress, clientAddress);
    throw ServiceError(400, "wrong_password", "原密码不正确");
  }
  const std::string hash = hashPassword(newPassword, policy_.passwordCost);
  db_.transaction([&](Connection& c) {
    const std::int64_t now = clock_.nowMs();
    c.run("UPDATE users SET password_hash = $2, updated_at = $3 WHERE id = $1",
          {session.userId, hash, now});
    // Whoever knew the old password is signed out everywhere but here.
    c.run(
        "UPDATE devices SET revoked_at = $3 "
        "WHERE user_id = $1 AND id <> $2 AND revoked_at IS NULL",
        {session.userId, session.deviceId, now});
    c.run("DELETE FROM auth_tokens WHERE user_id = $1 AND device_id <> $2",
          {session.userId, session.deviceId});
  });
  return "密码已更新，下次登录请使用新密码";
}

// Revoked devices are included and flagged by the last field. The newest activity comes first, and
// the id breaks ties.
std::vector<DeviceInfo> AccountService::devices(const AuthSession& session) {
  const auto r = db_.run(
      "SELECT id, device_name, device_type, last_active_at, revoked_at FROM devices "
      "WHERE user_id = $1 ORDER BY last_active_at DESC, id",
      {session.userId});
  std::vector<DeviceInfo> out;
  for (const Row& row : r.rows)
    out.push_back({row.text(0), row.text(1), row.text(2), row.integer(3), !row.isNull(4)});
  return out;
}

std::string AccountService::renameDevice(const AuthSession& session, std::string_view rawName) {
  const std::string name = trimText(rawName);
  // The emptiness and length check runs on the trimmed name, before the control-character check.
  switch (sync::deviceNameProblem(name)) {
    case sync::DeviceNameProblem::Empty:
      throw ServiceError(400, "device_name_required", "请输入设备名");
    case sync::DeviceNameProblem::TooLong:
      throw ServiceError(400, "device_name_too_long", "设备名最多 32 字");
    case sync::DeviceNameProblem::None:
      break;
  }
  if (hasControlCharacter(name))
    throw ServiceError(400, "device_name_invalid", "设备名不能包含控制字符");
  // Only the session's own device is renamed. The trimmed name is returned even when no row
  // matched.
  db_.run("UPDATE devices SET device_name = $3 WHERE id = $1 AND user_id = $2",
          {session.deviceId, session.userId, name});
  return name;
}

// A device id that matches the session's own is refused before any lookup. Otherwise the device
// must belong to the session's user, and is then revoked with all its tokens.
void AccountService::revokeDevice(const AuthSession& session, std::string_view deviceId) {
  if (deviceId == session.deviceId)
    throw ServiceError(400, "cannot_revoke_current_device",
                       "不能下线当前正在使用的设备，请使用退出登录");
  bool found = false;
  db_.transaction([&](Connection& c) {
    const std::string id(deviceId);
    found = !c.run("SELECT 1 FROM devices WHERE id = $1 AND user_id = $2", {id, session.userId})
                 .empty();
    if (!found) return;
    c.run("UPDATE devices SET revoked_at = $2 WHERE id = $1 AND revoked_at IS NULL",
          {id, clock_.nowMs()});
    c.run("DELETE FROM auth_tokens WHERE device_id = $1", {id});
  });
  // Another account's device is as unknown as a device that never existed.
  if (!found) throw ServiceError(404, "device_not_found", "设备不存在");
}

}  // namespace tessaly::service
