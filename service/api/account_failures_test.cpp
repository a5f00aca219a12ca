// Every way an account request can be refused, over real HTTP, on both storage backends.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

using namespace std::chrono_literals;

// A fixed installation id passed to the sign-ins in this file.
constexpr const char* kDevice = "cccccccc-0000-4000-8000-000000000003";

using AccountFailures = ApiTest;

// Each case sends one request and expects a refusal with an exact status, code and message.
// Afterwards the account must still sign in with its first password and must be the only user.
TEST_P(AccountFailures, RefusalsCarryStatusCodeAndMessage) {
  const Json s = signUp("taken@example.com", "abcd1234");
  const std::string token = s["access_token"];
  // withToken picks either the signed-up account's access token or none. A null body sends no
  // JSON: the POST case expects invalid_body, while the GET /devices case expects unauthorized.
  const struct Case {
    const char* what;
    const char* method;
    const char* path;
    Json body;
    bool withToken;
    int status;
    const char* code;
    const char* message;
  } cases[] = {
      {"register: bad e-mail",
       "POST",
       "/auth/register",
       {{"email", "not-an-email"}, {"password", "abcd1234"}, {"captcha_id", "x"}},
       false,
       400,
       "invalid_email",
       "邮箱格式不正确"},
      {"register: letters only",
       "POST",
       "/auth/register",
       {{"email", "new@example.com"}, {"password", "abcdefgh"}, {"captcha_id", "x"}},
       false,
       400,
       "weak_password",
       "密码需至少 8 位且包含字母和数字"},
      {"register: too long",
       "POST",
       "/auth/register",
       {{"email", "new@example.com"},
        {"password", std::string(120, 'a') + "123456789"},
        {"captcha_id", "x"}},
       false,
       400,
       "password_too_long",
       "密码最多 128 位"},
      {"register: no captcha",
       "POST",
       "/auth/register",
       {{"email", "new@example.com"}, {"password", "abcd1234"}},
       false,
       400,
       "captcha_required",
       "请先完成图形验证"},
      {"register: unsolved captcha",
       "POST",
       "/auth/register",
       {{"email", "new@example.com"}, {"password", "abcd1234"}, {"captcha_id", "made-up"}},
       false,
       400,
       "captcha_invalid",
       "图形验证已失效，请重新验证"},
      {"login: empty",
       "POST",
       "/auth/login",
       {{"email", " "}, {"password", "abcd1234"}},
       false,
       400,
       "missing_credentials",
       "请输入邮箱和密码"},
      {"login: no password",
       "POST",
       "/auth/login",
       {{"email", "taken@example.com"}},
       false,
       400,
       "missing_credentials",
       "请输入邮箱和密码"},
      {"login: bad e-mail",
       "POST",
       "/auth/login",
       {{"email", "taken.example.com"}, {"password", "abcd1234"}, {"captcha_id", "x"}},
       false,
       400,
       "invalid_email",
       "邮箱格式不正确"},
      {"login: bad device type",
       "POST",
       "/auth/login",
       {{"email", "taken@example.com"},
        {"password", "abcd1234"},
        {"captcha_id", "x"},
        {"device_type", "fridge"}},
       false,
       400,
       "invalid_device",
       "设备信息无效"},
      {"verify: five digits",
       "POST",
       "/auth/verify-email",
       {{"email", "taken@example.com"}, {"code", "12345"}},
       false,
       400,
       "invalid_code_format",
       "请输入 6 位验证码"},
      {"verify: letters",
       "POST",
       "/auth/verify-email",
       {{"email", "taken@example.com"}, {"code", "12a456"}},
       false,
       400,
       "invalid_code_format",
       "请输入 6 位验证码"},
      {"reset: bad e-mail",
       "POST",
       "/auth/reset-password",
       {{"email", "x"}, {"code", "123456"}, {"new_password", "abcd1234"}},
       false,
       400,
       "invalid_email",
       "邮箱格式不正确"},
      {"forgot: no captcha",
       "POST",
       "/auth/forgot-password",
       {{"email", "taken@example.com"}},
       false,
       400,
       "captcha_required",
       "请先完成图形验证"},
      {"change: no old password",
       "POST",
       "/auth/change-password",
       {{"new_password", "abcd1234"}},
       true,
       400,
       "missing_old_password",
       "请输入原密码"},
      {"refresh: unknown token",
       "POST",
       "/auth/refresh",
       {{"refresh_token", "made-up"}},
       false,
       401,
       "unauthorized",
       "登录已失效，请重新登录"},
      {"refresh: empty", "POST", "/auth/refresh", Json::object(), false, 401, "unauthorized",
       "登录已失效，请重新登录"},
      {"devices: no token", "GET", "/devices", nullptr, false, 401, "unauthorized", "请先登录"},
      {"change: no token",
       "POST",
       "/auth/change-password",
       {{"old_password", "abcd1234"}, {"new_password", "abcd12345"}},
       false,
       401,
       "unauthorized",
       "请先登录"},
      {"rename: empty",
       "PUT",
       "/devices/me",
       {{"device_name", "  "}},
       true,
       400,
       "device_name_required",
       "请输入设备名"},
      {"rename: 33 characters",
       "PUT",
       "/devices/me",
       {{"device_name", "设备设备设备设备设备设备设备设备设备设备设备设备设备设备设备设备设"}},
       true,
       400,
       "device_name_too_long",
       "设备名最多 32 字"},
      {"rename: control character",
       "PUT",
       "/devices/me",
       {{"device_name", "a\tb"}},
       true,
       400,
       "device_name_invalid",
       "设备名不能包含控制字符"},
      {"body: array", "POST", "/auth/login", Json::array({1, 2}), false, 400, "invalid_body",
       "请求内容须为 JSON 对象"},
      {"body: text", "POST", "/auth/register", "hello", false, 400, "invalid_body",
       "请求内容须为 JSON 对象"},
      {"body: none", "POST", "/auth/refresh", nullptr, false, 400, "invalid_body",
       "请求内容须为 JSON 对象"},
      {"type: e-mail number",
       "POST",
       "/auth/login",
       {{"email", 42}, {"password", "abcd1234"}},
       false,
       400,
       "invalid_field",
       "字段 email 的类型不正确"},
      {"type: password object",
       "POST",
       "/auth/register",
       {{"email", "n@example.com"}, {"password", {{"a", 1}}}},
       false,
       400,
       "invalid_field",
       "字段 password 的类型不正确"},
      {"type: x text",
       "POST",
       "/captcha/verify",
       {{"id", "x"}, {"x", "12"}},
       false,
       400,
       "invalid_field",
       "字段 x 的类型不正确"},
      {"type: x missing",
       "POST",
       "/captcha/verify",
       {{"id", "x"}},
       false,
       400,
       "invalid_field",
       "字段 x 的类型不正确"},
      {"type: code number",
       "POST",
       "/auth/verify-email",
       {{"email", "taken@example.com"}, {"code", 123456}},
       false,
       400,
       "invalid_field",
       "字段 code 的类型不正确"},
      {"type: device name",
       "PUT",
       "/devices/me",
       {{"device_name", true}},
       true,
       400,
       "invalid_field",
       "字段 device_name 的类型不正确"},
  };
  // SCOPED_TRACE tags any failed expectation with the case's description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases without withToken send an empty token string.
    const auto r = call(c.method, c.path, c.body, c.withToken ? token : "");
    // The message that failure returns, after it checks status and code, must equal the case's
    // text.
    EXPECT_EQ(failure(r, c.status, c.code), c.message);
  }
  // The longest name is accepted.
  const std::string longest = "设备设备设备设备设备设备设备设备设备设备设备设备设备设备设备设备";
  // 32 Chinese characters, one fewer than the refused case, come back unchanged.
  EXPECT_EQ(ok(call("PUT", "/devices/me", {{"device_name", longest}}, token))["device_name"],
            longest);
  // Nothing above changed the account.
  ok(login("taken@example.com", "abcd1234", kDevice));
  EXPECT_EQ(count("users"), 1);
}

// The wrong-password reply and the unknown-address reply must be byte-identical, so a reply cannot
// tell whether an address has an account.
TEST_P(AccountFailures, WrongPasswordAndUnknownAddressLookAlike) {
  signUp("known@example.com", "abcd1234");
  const auto wrong = login("known@example.com", "abcd9999", kDevice);
  const auto unknown = login("unknown@example.com", "abcd9999", kDevice);
  EXPECT_EQ(failure(wrong, 400, "invalid_credentials"), "邮箱或密码错误");
  EXPECT_EQ(wrong.body, unknown.body);
}

// Refusals from the HTTP layer go through the raw client with full /api/v1 paths. They must still
// carry the service's JSON error and content type.
TEST_P(AccountFailures, TransportRefusalsAreJsonToo) {
  const struct {
    const char* what;
    std::string method, target, body, contentType;
    int status;
    const char* code;
  } cases[] = {
      {"malformed JSON", "POST", "/api/v1/auth/login", "{\"email\": ", "application/json", 400,
       "bad_request"},
      {"form body", "POST", "/api/v1/auth/login", "email=a", "application/x-www-form-urlencoded",
       415, "unsupported_media_type"},
      {"text body", "POST", "/api/v1/auth/refresh", "{}", "text/plain", 415,
       "unsupported_media_type"},
      {"unknown path", "GET", "/api/v1/auth/nothing", "", "", 404, "not_found"},
      {"wrong method", "GET", "/api/v1/auth/login", "", "", 405, "method_not_allowed"},
      {"wrong method on a device", "GET", "/api/v1/devices/me", "", "", 405, "method_not_allowed"},
      {"invalid UTF-8", "POST", "/api/v1/auth/login", "{\"email\": \"\xff\xfe\"}",
       "application/json", 400, "bad_request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClient::Headers headers;
    // A case with an empty content type sends no Content-Type header at all.
    if (!c.contentType.empty()) headers.emplace_back("Content-Type", c.contentType);
    const auto r = client_->request(c.method, c.target, c.body, headers);
    // Only a non-empty message is required here; the texts are not pinned.
    EXPECT_FALSE(failure(r, c.status, c.code).empty());
    // Even the 404 and 405 answers must carry the JSON content type with its charset.
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  }
  // Over the body limit (64 KiB here): refused before it is read, as JSON.
  const std::string big = "{\"email\": \"" + std::string(70 * 1024, 'a') + "\"}";
  HttpClient fresh = service_->client();
  const auto r =
      fresh.request("POST", "/api/v1/auth/register", big, {{"Content-Type", "application/json"}});
  EXPECT_EQ(failure(r, 413, "payload_too_large"), "请求内容过大");
  // This test signs nobody up, so zero users shows that the oversized registration created
  // nothing.
  EXPECT_EQ(count("users"), 0);
}

TEST_P(AccountFailures, RateLimitsAnswer429WithRetryAfter) {
  signUp("target@example.com", "abcd1234");
  // Ten failed sign-ins per address within 15 minutes; the eleventh try is refused even with
  // the right password, and the window's end lets it in.
  for (int i = 0; i < 10; ++i)
    failure(login("target@example.com", "wrong1234", kDevice), 400, "invalid_credentials");
  // The clock has not moved since the ten failures, so the whole 15-minute window remains. 900 s
  // is at least 120 s, so it reads (900 + 59) / 60 = 15 minutes.
  const auto limited = login("target@example.com", "abcd1234", kDevice);
  EXPECT_EQ(failure(limited, 429, "rate_limited"), "操作过于频繁，请 15 分钟后再试");
  // The Retry-After header and data.retry_after_seconds carry the same 900.
  EXPECT_EQ(limited.header("retry-after"), "900");
  EXPECT_EQ(limited.json()["data"]["retry_after_seconds"], 900);
  // Exactly 15 minutes is enough, because a window that started windowMs ago counts as ended.
  clock_.advance(15min);
  ok(login("target@example.com", "abcd1234", kDevice));

  // One code mail per e-mail address per minute.
  ok(call("POST", "/auth/forgot-password",
          {{"email", "target@example.com"}, {"captcha_id", captcha()}}));
  // This is the second mail request in the same minute, so it passes the limit of one per minute.
  // The wait is the full 60 s, which is under 120 s and so is shown in seconds.
  const auto again = call("POST", "/auth/forgot-password",
                          {{"email", "target@example.com"}, {"captcha_id", captcha()}});
  EXPECT_EQ(failure(again, 429, "rate_limited"), "操作过于频繁，请 60 秒后再试");

  // Thirty challenges per client address per minute.
  clock_.advance(1min);
  // The minute's advance ends any window opened by the requests above, so the loop counts from
  // zero. refusedAt stays 0 if no call is refused.
  int refusedAt = 0;
  for (int i = 1; i <= 31 && refusedAt == 0; ++i)
    if (call("GET", "/captcha/challenge").status == 429) refusedAt = i;
  // Thirty challenges pass; the 31st makes the count 31, which is above 30.
  EXPECT_EQ(refusedAt, 31);
}

// Lengths count characters, as the core's account rules and so the forms do: an emoji is one
// character, where UTF-16 would count two.
TEST_P(AccountFailures, LengthsCountCharactersAsTheCoreDoes) {
  const Json s = signUp("chars@example.com", "abcd1234");
  const std::string token = s["access_token"];
  // Builds n copies of text; every length in the cases counts characters, not bytes.
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  // The cases run in order against one account. The checks after the loop therefore read the last
  // accepted rename and the last accepted password change.
  const struct Case {
    const char* what;
    const char* method;
    const char* path;
    Json body;
    int status;  // 200, or the refusal's
    const char* code;
  } cases[] = {
      {"rename: 32 emoji", "PUT", "/devices/me", {{"device_name", repeat("😀", 32)}}, 200, ""},
      {"rename: 33 emoji",
       "PUT",
       "/devices/me",
       {{"device_name", repeat("😀", 33)}},
       400,
       "device_name_too_long"},
      {"rename: 31 Chinese and one emoji",
       "PUT",
       "/devices/me",
       {{"device_name", repeat("设", 31) + "😀"}},
       200,
       ""},
      {"change: 5 characters, 8 UTF-16 units",
       "POST",
       "/auth/change-password",
       {{"old_password", "abcd1234"}, {"new_password", "😀😀😀a1"}},
       400,
       "weak_password"},
      {"change: 129 characters",
       "POST",
       "/auth/change-password",
       {{"old_password", "abcd1234"}, {"new_password", "a1" + repeat("密", 127)}},
       400,
       "password_too_long"},
      {"change: 128 characters, 254 UTF-16 units",
       "POST",
       "/auth/change-password",
       {{"old_password", "abcd1234"}, {"new_password", "a1" + repeat("😀", 126)}},
       200,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = call(c.method, c.path, c.body, token);
    // An accepted case only needs a successful reply; a refusal must match both status and code.
    if (c.status == 200) {
      ok(r);
    } else {
      failure(r, c.status, c.code);
    }
  }
  // The accepted name is stored whole, and the new password is the one that signs in.
  const Json devices = ok(call("GET", "/devices", nullptr, token))["devices"];
  // There has been one signUp and no other sign-in yet, so the account has one device.
  ASSERT_EQ(devices.size(), 1u);
  // The last accepted rename, 31 设 plus one emoji, is stored whole. The 33-emoji case in between
  // left it untouched.
  EXPECT_EQ(devices[0]["device_name"], repeat("设", 31) + "😀");
  // Signing in with the 128-character password shows that the 200 case really changed it.
  ok(login("chars@example.com", "a1" + repeat("😀", 126), kDevice));
  // A name from the platform is cut at 32 characters, not 32 UTF-16 units.
  const Json other = ok(login("chars@example.com", "a1" + repeat("😀", 126),
                              "dddddddd-0000-4000-8000-000000000004", repeat("😀", 40), "web"));
  // The new sign-in's own access token lists every device of the account.
  const Json all = ok(call("GET", "/devices", nullptr, other["access_token"]))["devices"];
  // The platform-named device is found by the device_id that its sign-in returned.
  const auto named = std::find_if(all.begin(), all.end(),
                                  [&](const Json& d) { return d["id"] == other["device_id"]; });
  ASSERT_NE(named, all.end());
  // Forty emoji come back as exactly 32 emoji, which is 64 UTF-16 units.
  EXPECT_EQ((*named)["device_name"], repeat("😀", 32));
}

// Quotes, an SQL comment, a semicolon and an emoji must survive storage verbatim, and address
// lookups must ignore letter case.
TEST_P(AccountFailures, AddressesAreKeptAsTypedAndMatchedWithoutCase) {
  const std::string email = "😀';DROP/**/TABLE/**/users;--\"x\"@Example.com";
  const Json s = signUp(email, "abcd1234");
  EXPECT_EQ(s["email"], email);
  // The username is the part before the @, exactly as typed.
  EXPECT_EQ(s["username"], "😀';DROP/**/TABLE/**/users;--\"x\"");
  // Only the domain's case differs here, yet it reaches the same account.
  const Json again =
      ok(login("😀';DROP/**/TABLE/**/users;--\"x\"@EXAMPLE.COM", "abcd1234", kDevice));
  EXPECT_EQ(again["user_id"], s["user_id"]);
  // The stored address keeps its first spelling even after a sign-in typed it differently.
  EXPECT_EQ(again["email"], email);
  // The users table still exists and holds exactly this one account.
  EXPECT_EQ(count("users"), 1);
}

// Checks the defaults first, then restarts the service with configured app versions.
TEST_P(AccountFailures, PublicEndpoints) {
  EXPECT_EQ(ok(call("GET", "/settings/public"))["sync_interval_seconds"], 10);
  // With no versions configured, the reply is an empty object.
  EXPECT_EQ(ok(call("GET", "/app/latest")), Json::object());
  Settings settings;
  // appLatest is raw JSON text, and its windows entry omits notes and force.
  settings.appLatest =
      R"({"windows": {"version": "0.3.0", "url": "https://example.com/t.exe"},
          "android": {"version": "0.2.10", "url": "https://example.com/t.apk",
                      "notes": "修复同步\n更快", "force": true}})";
  // start(settings) brings the service up again with these settings before the next request.
  start(settings);
  // Missing notes and force come back filled in as "" and false. Given values, including the
  // newline, pass through unchanged.
  EXPECT_EQ(ok(call("GET", "/app/latest")),
            Json::parse(R"({"windows": {"version": "0.3.0", "url": "https://example.com/t.exe",
                                        "notes": "", "force": false},
                            "android": {"version": "0.2.10", "url": "https://example.com/t.apk",
                                        "notes": "修复同步\n更快", "force": true}})"));
}

// Every test in this file runs once on SQLite and once on Postgres, named by backendTestName.
INSTANTIATE_TEST_SUITE_P(Backends, AccountFailures,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
