// What a failed request leaves in the log: its method, its path without the query, the status and
// the error code, and nothing the client sent besides.
#include <gtest/gtest.h>

#include <mutex>

#include "shell/log.h"
#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

using RequestLog = ApiTest;

TEST_P(RequestLog, AFailedRequestLogsNoTokenPasswordQueryOrBody) {
  const Json s = signUp("log@example.com", "Old-Secret-1");
  const std::string token = s["access_token"];
  // Failures below the endpoints: the tables they use are gone.
  for (const char* table : {"sync_records", "sync_history", "rate_limits"})
    service_->database().run(std::string("DROP TABLE ") + table);

  const std::string querySecret = "Query-Secret-7";
  const struct {
    const char* method;
    std::string path;
    Json body;
    const char* line;
  } cases[] = {
      {"POST",
       "/sync/pull?token=" + querySecret,
       {{"since", 0}, {"password", "Body-Secret-3"}},
       "POST /api/v1/sync/pull: 500 internal_error (database error)"},
      // A slow endpoint, answered on the worker pool.
      {"POST",
       "/auth/change-password?access_token=" + querySecret,
       {{"old_password", "Old-Secret-1"}, {"new_password", "New-Secret-2"}},
       "POST /api/v1/auth/change-password: 500 internal_error (database error)"},
      // A calendar-feed style address: the token in the query of a GET.
      {"GET", "/history?entity=task&token=" + querySecret, nullptr,
       "GET /api/v1/history: 500 internal_error (database error)"},
      // A subscription link: its secret is the path itself.
      {"GET", "/feed/" + querySecret + ".ics", nullptr,
       "GET /api/v1/feed/…: 500 internal_error (database error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::mutex mutex;
    std::vector<std::string> lines;
    const auto previous = setLogSink([&](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
    const auto r = call(c.method, c.path, c.body, token);
    setLogSink(previous);
    failure(r, 500, "internal_error");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
    for (const std::string& secret :
         {token, s["refresh_token"].get<std::string>(), querySecret, std::string("Body-Secret"),
          std::string("Old-Secret"), std::string("New-Secret"), std::string("Bearer")})
      EXPECT_EQ(lines[0].find(secret), std::string::npos) << secret;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RequestLog,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
