// Whole account journeys over real HTTP, on both storage backends.
#include <gtest/gtest.h>

#include <thread>

#include "shell/log.h"
#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDeviceA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kDeviceB = "bbbbbbbb-0000-4000-8000-000000000002";

using AccountJourney = ApiTest;

TEST_P(AccountJourney, RegisterVerifySignInRefreshRenameAndRevoke) {
  // Registration: an unverified account and a mailed code.
  const Json registered = ok(call(
      "POST", "/auth/register",
      {{"email", " Alice@Example.com "}, {"password", "abcd1234"}, {"captcha_id", captcha()}}));
  EXPECT_EQ(registered, Json({{"message", "验证码已发送，请查收邮箱"}}));
  const std::string code = mailedCode("Alice@Example.com");
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(failure(login("alice@example.com", "abcd1234", kDeviceA), 403, "email_not_verified"),
            "邮箱尚未验证，请在「注册」中重新获取验证码完成验证");

  // Verification signs this device in with exactly the LoginResult fields.
  Json verify = device(kDeviceA);
  verify["email"] = "alice@example.com";
  verify["code"] = code == "000000" ? "111111" : "000000";
  failure(call("POST", "/auth/verify-email", verify), 400, "invalid_code");
  verify["code"] = code;
  const Json first = ok(call("POST", "/auth/verify-email", verify));
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "username", "email", "role", "device_id",
                                            "access_token", "refresh_token"}));
  EXPECT_EQ(first["email"], "Alice@Example.com");
  EXPECT_EQ(first["username"], "Alice");
  EXPECT_EQ(first["role"], "user");
  EXPECT_NE(first["access_token"], first["refresh_token"]);
  // The database keeps hashes only.
  EXPECT_TRUE(service_->database()
                  .run("SELECT 1 FROM auth_tokens WHERE token_hash = $1",
                       {first["access_token"].get<std::string>()})
                  .empty());

  clock_.advance(5min);
  const Json devices = ok(call("GET", "/devices", nullptr, first["access_token"]))["devices"];
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0], Json({{"id", first["device_id"]},
                              {"device_name", "桌面端 · Linux"},
                              {"device_type", "desktop"},
                              {"last_active_at", clock_.nowMs()},
                              {"revoked", false}}));

  // Refresh: a new pair; the old access token ends, the new one works.
  const Json second =
      ok(call("POST", "/auth/refresh", {{"refresh_token", first["refresh_token"]}}));
  EXPECT_EQ(second["user_id"], first["user_id"]);
  EXPECT_EQ(second["device_id"], first["device_id"]);
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  failure(call("GET", "/devices", nullptr, first["access_token"]), 401, "unauthorized");
  ok(call("GET", "/devices", nullptr, second["access_token"]));

  // The exchanged refresh token comes back: the device's session ends, new tokens too.
  EXPECT_EQ(failure(call("POST", "/auth/refresh", {{"refresh_token", first["refresh_token"]}}), 401,
                    "refresh_token_reused"),
            "登录状态已失效，请重新登录");
  failure(call("GET", "/devices", nullptr, second["access_token"]), 401, "unauthorized");
  failure(call("POST", "/auth/refresh", {{"refresh_token", second["refresh_token"]}}), 401,
          "unauthorized");

  // Signing in again from the same installation is the same device.
  const Json again = ok(login("ALICE@example.com", "abcd1234", kDeviceA));
  EXPECT_EQ(again["device_id"], first["device_id"]);
  const Json other = ok(login("alice@example.com", "abcd1234", kDeviceB, "Firefox · Linux"));
  EXPECT_NE(other["device_id"], first["device_id"]);

  // Names are kept as typed: quotes, SQL, emoji.
  const std::string name = "O'Neil \"PC\"');DROP TABLE d--😀";  // 32 UTF-16 units at most
  EXPECT_EQ(
      ok(call("PUT", "/devices/me", {{"device_name", "  " + name + " "}}, other["access_token"])),
      Json({{"device_name", name}}));
  const Json both = ok(call("GET", "/devices", nullptr, again["access_token"]))["devices"];
  ASSERT_EQ(both.size(), 2u);
  std::map<std::string, Json> byId;
  for (const auto& d : both) byId[d["id"]] = d;
  EXPECT_EQ(byId[other["device_id"]]["device_name"], name);
  EXPECT_EQ(byId[other["device_id"]]["device_type"], "web");

  // Revoking: not itself; another device's tokens end at once.
  EXPECT_EQ(failure(call("DELETE", "/devices/" + again["device_id"].get<std::string>(), nullptr,
                         again["access_token"]),
                    400, "cannot_revoke_current_device"),
            "不能下线当前正在使用的设备，请使用退出登录");
  failure(call("DELETE", "/devices/no-such-device", nullptr, again["access_token"]), 404,
          "device_not_found");
  ok(call("DELETE", "/devices/" + other["device_id"].get<std::string>(), nullptr,
          again["access_token"]));
  failure(call("GET", "/devices", nullptr, other["access_token"]), 401, "unauthorized");
  failure(call("POST", "/auth/refresh", {{"refresh_token", other["refresh_token"]}}), 401,
          "unauthorized");
  const Json after = ok(call("GET", "/devices", nullptr, again["access_token"]))["devices"];
  for (const auto& d : after) EXPECT_EQ(d["revoked"], d["id"] == other["device_id"]);

  // Signing in again un-revokes it and keeps the name the user gave it.
  const Json back = ok(login("alice@example.com", "abcd1234", kDeviceB, "Firefox · Linux"));
  EXPECT_EQ(back["device_id"], other["device_id"]);
  const Json listed = ok(call("GET", "/devices", nullptr, back["access_token"]))["devices"];
  for (const auto& d : listed) {
    EXPECT_FALSE(d["revoked"].get<bool>());
    if (d["id"] == back["device_id"]) {
      EXPECT_EQ(d["device_name"], name);
    }
  }
}

TEST_P(AccountJourney, ForgotResetAndChangePassword) {
  const Json a = signUp("carol@example.com", "first1234", kDeviceA);
  const Json b = ok(login("carol@example.com", "first1234", kDeviceB));

  // The answer is the same whether or not the address has an account; only one gets mail.
  clock_.advance(1min);  // one code mail per address and minute: registration sent one
  const auto known = call("POST", "/auth/forgot-password",
                          {{"email", "carol@example.com"}, {"captcha_id", captcha()}});
  const auto unknown = call("POST", "/auth/forgot-password",
                            {{"email", "nobody@example.com"}, {"captcha_id", captcha()}});
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(known.status, unknown.status);
  EXPECT_EQ(known.body, unknown.body);
  EXPECT_EQ(ok(known)["message"], "若该邮箱已注册，验证码已发送");
  EXPECT_EQ(mailedCode("nobody@example.com"), "");
  const std::string code = mailedCode("carol@example.com");
  ASSERT_EQ(code.size(), 6u);
  const std::string wrong = code == "000000" ? "111111" : "000000";

  // A wrong code for an unknown address looks like a wrong code for a known one.
  EXPECT_EQ(call("POST", "/auth/reset-password",
                 {{"email", "nobody@example.com"}, {"code", wrong}, {"new_password", "second123"}})
                .body,
            call("POST", "/auth/reset-password",
                 {{"email", "carol@example.com"}, {"code", wrong}, {"new_password", "second123"}})
                .body);
  failure(call("POST", "/auth/reset-password",
               {{"email", "carol@example.com"}, {"code", code}, {"new_password", "weakpassword"}}),
          400, "weak_password");
  EXPECT_EQ(
      ok(call("POST", "/auth/reset-password",
              {{"email", "carol@example.com"}, {"code", code}, {"new_password", "second123"}})),
      Json({{"message", "密码已重置，请使用新密码登录"}}));
  // Spent, and every device signed out.
  failure(call("POST", "/auth/reset-password",
               {{"email", "carol@example.com"}, {"code", code}, {"new_password", "third1234"}}),
          400, "invalid_code");
  failure(call("GET", "/devices", nullptr, a["access_token"]), 401, "unauthorized");
  failure(call("GET", "/devices", nullptr, b["access_token"]), 401, "unauthorized");
  failure(login("carol@example.com", "first1234", kDeviceA), 400, "invalid_credentials");
  const Json here = ok(login("carol@example.com", "second123", kDeviceA));
  const Json there = ok(login("carol@example.com", "second123", kDeviceB));

  // Changing the password: the old one must be right, the new one must follow the rule.
  EXPECT_EQ(failure(call("POST", "/auth/change-password",
                         {{"old_password", "wrong1234"}, {"new_password", "fourth123"}},
                         here["access_token"]),
                    400, "wrong_password"),
            "原密码不正确");
  EXPECT_EQ(failure(call("POST", "/auth/change-password",
                         {{"old_password", "second123"}, {"new_password", "short1"}},
                         here["access_token"]),
                    400, "weak_password"),
            "新密码需至少 8 位且包含字母和数字");
  failure(call("POST", "/auth/change-password",
               {{"old_password", "second123"}, {"new_password", "fourth123"}}),
          401, "unauthorized");
  EXPECT_EQ(ok(call("POST", "/auth/change-password",
                    {{"old_password", "second123"}, {"new_password", "fourth123"}},
                    here["access_token"])),
            Json({{"message", "密码已更新，下次登录请使用新密码"}}));
  ok(call("GET", "/devices", nullptr, here["access_token"]));  // this device stays signed in
  failure(call("GET", "/devices", nullptr, there["access_token"]), 401, "unauthorized");
  failure(login("carol@example.com", "second123", kDeviceB), 400, "invalid_credentials");
  ok(login("carol@example.com", "fourth123", kDeviceB));
}

TEST_P(AccountJourney, CodesExpireAndAllowFiveTries) {
  const auto registerAs = [this](const std::string& email, const std::string& password) {
    ok(call("POST", "/auth/register",
            {{"email", email}, {"password", password}, {"captcha_id", captcha()}}));
    return mailedCode(email);
  };
  const auto verify = [this](const std::string& email, const std::string& code) {
    Json body = device(kDeviceA);
    body["email"] = email;
    body["code"] = code;
    return call("POST", "/auth/verify-email", body);
  };

  // Ten minutes and a moment later the code is gone.
  std::string code = registerAs("late@example.com", "abcd1234");
  clock_.advance(10min + 1ms);
  failure(verify("late@example.com", code), 400, "invalid_code");

  // Four wrong tries and the right one on the fifth: in.
  code = registerAs("patient@example.com", "abcd1234");
  const std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 4; ++i) failure(verify("patient@example.com", wrong), 400, "invalid_code");
  ok(verify("patient@example.com", code));

  // Five wrong tries: the right one no longer works.
  code = registerAs("unlucky@example.com", "abcd1234");
  const std::string bad = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) failure(verify("unlucky@example.com", bad), 400, "invalid_code");
  failure(verify("unlucky@example.com", code), 400, "invalid_code");

  // Registering again while unverified mails a new code; each code brings the password chosen
  // with it, so a later registration by someone else cannot set the password of the first.
  clock_.advance(2min);
  const std::string mine = registerAs("twice@example.com", "mine1234");
  clock_.advance(2min);
  const std::string theirs = registerAs("twice@example.com", "theirs12");
  ASSERT_NE(mine, theirs);
  ok(verify("twice@example.com", mine));
  ok(login("twice@example.com", "mine1234", kDeviceB));
  failure(login("twice@example.com", "theirs12", kDeviceB), 400, "invalid_credentials");
  failure(verify("twice@example.com", theirs), 400, "invalid_code");  // spent with the first
  EXPECT_EQ(failure(call("POST", "/auth/register",
                         {{"email", "TWICE@example.com"},
                          {"password", "again123"},
                          {"captcha_id", captcha()}}),
                    409, "email_taken"),
            "该邮箱已注册，请直接登录");
}

TEST_P(AccountJourney, TokensExpire) {
  const Json s = signUp("dave@example.com", "abcd1234");
  clock_.advance(60min + 1ms);
  failure(call("GET", "/devices", nullptr, s["access_token"]), 401, "unauthorized");
  const Json renewed = ok(call("POST", "/auth/refresh", {{"refresh_token", s["refresh_token"]}}));
  ok(call("GET", "/devices", nullptr, renewed["access_token"]));
  clock_.advance(std::chrono::hours(24 * 30) + 1ms);
  failure(call("POST", "/auth/refresh", {{"refresh_token", renewed["refresh_token"]}}), 401,
          "unauthorized");
  // Housekeeping drops what has expired.
  service_->root().accounts().sweep();
  EXPECT_EQ(count("auth_tokens"), 0);
  EXPECT_EQ(count("captchas"), 0);
  EXPECT_EQ(count("email_codes"), 0);
}

TEST_P(AccountJourney, TwoRefreshesWithOneTokenEndTheSession) {
  const Json s = signUp("erin@example.com", "abcd1234");
  std::vector<HttpReply> replies(2);
  std::vector<std::thread> threads;
  for (auto& reply : replies) {
    threads.emplace_back([this, &reply, &s] {
      HttpClient own = service_->client();
      reply = own.api("POST", "/auth/refresh", {{"refresh_token", s["refresh_token"]}});
    });
  }
  for (auto& t : threads) t.join();
  const int wins = (replies[0].status == 200) + (replies[1].status == 200);
  EXPECT_EQ(wins, 1) << replies[0].body << replies[1].body;
  const HttpReply& won = replies[0].status == 200 ? replies[0] : replies[1];
  const HttpReply& lost = replies[0].status == 200 ? replies[1] : replies[0];
  failure(lost, 401, "refresh_token_reused");
  // The loser saw a copy of an exchanged token, so the winner's new session ended too.
  failure(call("GET", "/devices", nullptr, won.json()["data"]["access_token"]), 401,
          "unauthorized");
}

TEST_P(AccountJourney, CaptchaTakesOneTryAndOneUse) {
  const Json c = ok(call("GET", "/captcha/challenge"));
  EXPECT_EQ(c["canvas_w"], 320);
  EXPECT_EQ(c["canvas_h"], 160);
  EXPECT_EQ(c["piece_w"], 56);
  EXPECT_EQ(c["piece_h"], 44);
  EXPECT_EQ(c["bg"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(c["piece"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  const int gapY = c["gap_y"];
  EXPECT_TRUE(gapY >= 0 && gapY <= 160 - 44) << gapY;
  const auto answerOf = [this](const Json& challenge) {
    return service_->database()
        .run("SELECT answer_x FROM captchas WHERE id = $1", {challenge["id"].get<std::string>()})
        .first()
        .integer(0);
  };

  // Off by five: refused, and the challenge is spent.
  const std::int64_t x = answerOf(c);
  failure(call("POST", "/captcha/verify", {{"id", c["id"]}, {"x", x + 5}}), 400,
          "captcha_mismatch");
  failure(call("POST", "/captcha/verify", {{"id", c["id"]}, {"x", x}}), 400, "captcha_expired");

  // Within four pixels (fractions too): solved, good for one submission.
  const Json d = ok(call("GET", "/captcha/challenge"));
  ok(call("POST", "/captcha/verify", {{"id", d["id"]}, {"x", answerOf(d) - 3.6}}));
  const Json form = {
      {"email", "frank@example.com"}, {"password", "abcd1234"}, {"captcha_id", d["id"]}};
  ok(call("POST", "/auth/register", form));
  EXPECT_EQ(failure(call("POST", "/auth/register", form), 400, "captcha_invalid"),
            "图形验证已失效，请重新验证");

  // A challenge not tried in two minutes, and a solution not used in five, expire.
  const Json e = ok(call("GET", "/captcha/challenge"));
  clock_.advance(2min + 1ms);
  failure(call("POST", "/captcha/verify", {{"id", e["id"]}, {"x", answerOf(e)}}), 400,
          "captcha_expired");
  const std::string solved = captcha();
  clock_.advance(5min + 1ms);
  failure(call("POST", "/auth/forgot-password",
               {{"email", "frank@example.com"}, {"captcha_id", solved}}),
          400, "captcha_invalid");
  failure(call("POST", "/captcha/verify", {{"id", "made-up"}, {"x", 100}}), 400, "captcha_expired");
}

// A mailer that keeps what it is given instead of printing it, so the log can be searched for
// anything secret.
class KeepingMailer final : public Mailer {
 public:
  void send(const MailMessage& m) override {
    std::lock_guard lock(mutex_);
    sent_.push_back(m);
  }
  std::string lastCode() {
    std::lock_guard lock(mutex_);
    const std::string& body = sent_.back().body;
    return body.substr(body.find("验证码是：") + std::string("验证码是：").size(), 6);
  }

 private:
  std::mutex mutex_;
  std::vector<MailMessage> sent_;
};

TEST_P(AccountJourney, NoSecretReachesTheLog) {
  KeepingMailer mailer;
  start(Settings{}, &mailer);
  std::string logged;
  std::mutex logMutex;
  const auto previous = setLogSink([&](std::string_view line) {
    std::lock_guard lock(logMutex);
    logged += std::string(line) + "\n";
  });
  ok(call("POST", "/auth/register",
          {{"email", "gina@example.com"}, {"password", "Secret1234"}, {"captcha_id", captcha()}}));
  const std::string code = mailer.lastCode();
  Json verify = device(kDeviceA);
  verify["email"] = "gina@example.com";
  verify["code"] = code;
  const Json s = ok(call("POST", "/auth/verify-email", verify));
  ok(call("POST", "/auth/refresh", {{"refresh_token", s["refresh_token"]}}));
  // Reuse is logged, but not the token.
  call("POST", "/auth/refresh", {{"refresh_token", s["refresh_token"]}});
  failure(login("gina@example.com", "Wrong12345", kDeviceA), 400, "invalid_credentials");
  setLogSink(previous);
  EXPECT_NE(logged.find("refresh token was presented again"), std::string::npos) << logged;
  for (const std::string& secret :
       {std::string("Secret1234"), std::string("Wrong12345"), code,
        s["access_token"].get<std::string>(), s["refresh_token"].get<std::string>()})
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  service_.reset();  // before the mailer it uses goes
}

// A mail server that is down.
class BrokenMailer final : public Mailer {
 public:
  void send(const MailMessage&) override { throw MailError("connection refused"); }
};

TEST_P(AccountJourney, MailThatCannotBeSent) {
  BrokenMailer mailer;
  start(Settings{}, &mailer);
  const auto previous = setLogSink([](std::string_view) {});
  EXPECT_EQ(failure(call("POST", "/auth/register",
                         {{"email", "hana@example.com"},
                          {"password", "abcd1234"},
                          {"captcha_id", captcha()}}),
                    503, "mail_failed"),
            "验证码邮件发送失败，请稍后重试");
  // A reset mail that fails must not tell that the address has an account.
  clock_.advance(1min);
  const auto known = call("POST", "/auth/forgot-password",
                          {{"email", "hana@example.com"}, {"captcha_id", captcha()}});
  const auto unknown = call("POST", "/auth/forgot-password",
                            {{"email", "ivan@example.com"}, {"captcha_id", captcha()}});
  setLogSink(previous);
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(known.body, unknown.body);
  service_.reset();
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountJourney,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
