// The fixture of the HTTP tests of the API: a running service per test on a fresh database of the
// backend under test, with a hand-moved clock, the cheapest password hashing and the outbox
// mailer, and helpers for the steps most tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/test_service.h"

namespace tessaly::service::testing {

using Json = nlohmann::ordered_json;

class ApiTest : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override { start(Settings{}); }

  // Restarts the service with other settings (the database starts empty again).
  void start(Settings settings, Mailer* mailer = nullptr) {
    service_.reset();
    settings.bodyLimitBytes = 64 * 1024;
    settings.threads = 4;
    AccountPolicy policy;
    policy.passwordCost = PasswordCost::minimal();
    service_ = std::make_unique<RunningService>(GetParam(), settings,
                                                ServiceOverrides{&clock_, nullptr, mailer, policy});
    client_ = std::make_unique<HttpClient>(service_->client());
  }

  HttpReply call(const std::string& method, const std::string& path, const Json& body = nullptr,
                 const std::string& bearer = {}) {
    return client_->api(method, path, body, bearer);
  }

  // The data of a successful answer; fails the test otherwise.
  Json ok(const HttpReply& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }

  // Asserts a failure envelope with this status and code; returns its message.
  std::string failure(const HttpReply& r, int status, const std::string& code) {
    EXPECT_EQ(r.status, status) << r.body;
    const Json body = r.json();
    EXPECT_TRUE(body.is_object() && body.contains("data")) << r.body;
    EXPECT_EQ(body.value("error_code", ""), code) << r.body;
    return body.value("message", "");
  }

  std::string captcha() {
    const std::string id = solveCaptcha(*client_, service_->database());
    EXPECT_FALSE(id.empty());
    return id;
  }

  Json device(const std::string& clientId, const std::string& name = "桌面端 · Linux",
              const std::string& type = "desktop") {
    return {{"device_id", clientId}, {"device_name", name}, {"device_type", type}};
  }

  // Registers, reads the code from the outbox and verifies: the LoginResult.
  Json signUp(const std::string& email, const std::string& password,
              const std::string& clientId = "11111111-1111-4111-8111-111111111111") {
    ok(call("POST", "/auth/register",
            {{"email", email}, {"password", password}, {"captcha_id", captcha()}}));
    Json body = device(clientId);
    body["email"] = email;
    body["code"] = mailedCode(email);
    return ok(call("POST", "/auth/verify-email", body));
  }

  HttpReply login(const std::string& email, const std::string& password,
                  const std::string& clientId, const std::string& name = "Chrome · Linux",
                  const std::string& type = "web") {
    Json body = device(clientId, name, type);
    body["email"] = email;
    body["password"] = password;
    body["captcha_id"] = captcha();
    return call("POST", "/auth/login", body);
  }

  std::string mailedCode(const std::string& email) {
    return latestMailedCode(service_->outbox(), email);
  }

  std::int64_t count(const std::string& table) {
    return service_->database().run("SELECT COUNT(*) FROM " + table).first().integer(0);
  }

  ManualClock clock_{1'700'000'000'000};
  std::unique_ptr<RunningService> service_;
  std::unique_ptr<HttpClient> client_;
};

inline std::string backendTestName(const ::testing::TestParamInfo<TestBackend>& info) {
  return backendName(info.param);
}

}  // namespace tessaly::service::testing
