/*
 * Tests App and Router by calling handleRequest or dispatch directly on built requests, with no
 * server. The cases cover the public settings module, a holiday table given as a file, the error
 * envelope, JSON body rules, preflight, and serving the interface with fallback and path-escape
 * attempts. request, header and bodyOf build inputs and read answers. WebDir sets up a temporary
 * interface build.
 */
#include "api/app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "calendar/holidays.h"
#include "modules/service_module.h"
#include "testing/test_service.h"

namespace tessaly::service {
namespace {

namespace fs = std::filesystem;
using testing::publicModuleOnly;

HttpRequest request(std::string method, std::string target, std::string body = {},
                    std::string contentType = "application/json") {
  HttpRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.body = std::move(body);
  // Content-Type is set only when there is a body. A body-less POST therefore reaches its handler,
  // as the 200 case in BodiesMustBeJson expects.
  if (!r.body.empty()) r.headers["content-type"] = contentType;
  return r;
}

std::string header(const HttpResponse& r, const std::string& name) {
  // Compares names exactly and yields an empty string when the header is absent.
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

Json bodyOf(const HttpResponse& r) {
  return Json::parse(r.body);
}

// A throw-away interface build: index.html and one hashed asset.
class WebDir {
 public:
  // The process id keeps parallel test processes apart. outside.txt sits next to the build
  // directory and is the target of the escape attempts below.
  WebDir() : path_(fs::temp_directory_path() / ("tessaly-web-" + std::to_string(::getpid()))) {
    fs::create_directories(path_ / "assets");
    std::ofstream(path_ / "index.html") << "<!doctype html><title>Tessaly</title>";
    std::ofstream(path_ / "assets" / "app-1a2b.js") << "console.log(1)";
    std::ofstream(path_.parent_path() / "outside.txt") << "secret";
  }
  ~WebDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(App, PublicSettingsCarryThePollInterval) {
  Settings settings;
  settings.syncIntervalSeconds = 7;
  const App app(StaticFiles({}), publicModuleOnly(settings));
  const auto r = app.handleRequest(request("GET", "/api/v1/settings/public"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), "application/json; charset=utf-8");
  // The expected version comes from parsing the built-in table, so the test follows whichever
  // table is built in.
  const auto builtIn = std::get<calendar::HolidayTable>(
      calendar::readHolidayTable(calendar::builtInHolidayTableText()));
  EXPECT_EQ(
      bodyOf(r),
      (Json{{"data", {{"sync_interval_seconds", 7}, {"holiday_table_version", builtIn.version}}}}));
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
}

// A newer holiday table given to the service is what devices fetch, named by its version; an
// unreadable or malformed one stops the service at start instead of being served.
TEST(App, ServesTheHolidayTableItWasGiven) {
  const fs::path file =
      fs::temp_directory_path() / ("tessaly-holidays-" + std::to_string(::getpid()));
  const std::string newer =
      "tessaly-holidays 1\nversion 99999999\nyear 2098\nrest 2098-10-01 2098-10-07 国庆节\n";
  std::ofstream(file) << newer;
  Settings settings;
  settings.holidayTableFile = file.string();
  const auto check = serviceModule("public").checkSettings;
  EXPECT_EQ(check(settings), std::nullopt);
  {
    const App app(StaticFiles({}), publicModuleOnly(settings));
    const auto pub = app.handleRequest(request("GET", "/api/v1/settings/public"));
    EXPECT_EQ(bodyOf(pub)["data"]["holiday_table_version"], 99999999);
    const auto r = app.handleRequest(request("GET", "/api/v1/settings/holidays"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, newer);
    EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(header(r, "ETag"), "\"holidays-99999999\"");
    // A request whose If-None-Match names the current ETag gets 304 with an empty body.
    auto again = request("GET", "/api/v1/settings/holidays");
    again.headers["if-none-match"] = "\"holidays-99999999\"";
    const auto cached = app.handleRequest(again);
    EXPECT_EQ(cached.status, 304);
    EXPECT_TRUE(cached.body.empty());
  }
  calendar::restoreBuiltInHolidayTable();

  std::ofstream(file) << "tessaly-holidays 1\nversion 5\nyear 2098\nwork 2097-01-01\n";
  EXPECT_EQ(check(settings), "--holiday-table: line 4: bad or foreign date");
  fs::remove(file);
  EXPECT_EQ(check(settings), "--holiday-table: cannot read " + file.string());
}

TEST(App, FailuresAnswerWithTheErrorEnvelope) {
  const Settings settings;
  const App app(StaticFiles({}), publicModuleOnly(settings));
  // "/api/v1" alone counts as an API path, so the router answers it with a JSON 404.
  // "/not-the-api" with no files gets the same envelope from notFound.
  const struct {
    HttpRequest req;
    int status;
    const char* code;
  } cases[] = {
      {request("GET", "/api/v1/nothing-here"), 404, "not_found"},
      {request("GET", "/api/v1"), 404, "not_found"},
      {request("POST", "/api/v1/settings/public", "{}"), 405, "method_not_allowed"},
      {request("GET", "/not-the-api"), 404, "not_found"},
  };
  for (const auto& c : cases) {
    const auto r = app.handleRequest(c.req);
    SCOPED_TRACE(c.req.method + " " + c.req.target);
    EXPECT_EQ(r.status, c.status);
    const Json body = bodyOf(r);
    EXPECT_EQ(body["error_code"], c.code);
    EXPECT_TRUE(body["message"].is_string() && !body["message"].get<std::string>().empty());
    EXPECT_TRUE(body.contains("data"));
  }
  // The 405 answer lists, in Allow, the methods the path does have.
  EXPECT_EQ(header(app.handleRequest(cases[2].req), "Allow"), "GET");
}

TEST(Router, BodiesMustBeJson) {
  Router router;
  router.add("POST", "/echo/{id}", [](const RouteContext& ctx) {
    return jsonData(Json{{"id", ctx.params.at("id")}, {"body", ctx.body}});
  });
  // The target is left empty and the already-stripped path is passed separately, as App does.
  const auto ok = router.dispatch(request("POST", "", R"({"a":1})"), "/echo/42");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(bodyOf(ok)["data"], Json::parse(R"({"id":"42","body":{"a":1}})"));
  // A non-JSON content type gives 415, malformed JSON gives 400, and an empty body is accepted.
  // {id} matches exactly one path segment.
  EXPECT_EQ(router.dispatch(request("POST", "", "a=1", "text/plain"), "/echo/1").status, 415);
  EXPECT_EQ(router.dispatch(request("POST", "", "{not json"), "/echo/1").status, 400);
  EXPECT_EQ(router.dispatch(request("POST", ""), "/echo/1").status, 200);
  EXPECT_EQ(router.dispatch(request("POST", ""), "/echo").status, 404);
  EXPECT_EQ(router.dispatch(request("POST", ""), "/echo/1/2").status, 404);
}

TEST(App, PreflightIsAnsweredForAnyApiPath) {
  const Settings settings;
  const App app(StaticFiles({}), publicModuleOnly(settings));
  // No route exists for /sync/push with only the public module, yet the preflight still gets 204.
  const auto r = app.handleRequest(request("OPTIONS", "/api/v1/sync/push"));
  EXPECT_EQ(r.status, 204);
  EXPECT_NE(header(r, "Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
}

TEST(App, ServesTheInterfaceWithRouterFallback) {
  const WebDir web;
  const Settings settings;
  const App app(StaticFiles(web.path()), publicModuleOnly(settings));
  const auto index = app.handleRequest(request("GET", "/"));
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(header(index, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(index, "Cache-Control"), "no-cache");
  // Unknown paths fall back to index.html. Raw and percent-encoded ".." both get the index too,
  // never outside.txt.
  EXPECT_EQ(app.handleRequest(request("GET", "/notes")).body, index.body);
  EXPECT_EQ(app.handleRequest(request("GET", "/../outside.txt")).body, index.body);
  EXPECT_EQ(app.handleRequest(request("GET", "/%2e%2e/outside.txt")).body, index.body);

  const auto js = app.handleRequest(request("GET", "/assets/app-1a2b.js"));
  EXPECT_EQ(js.body, "console.log(1)");
  EXPECT_EQ(header(js, "Content-Type"), "text/javascript; charset=utf-8");
  // Hashed assets may be cached as immutable, while index.html must be revalidated (no-cache).
  EXPECT_NE(header(js, "Cache-Control").find("immutable"), std::string::npos);

  const auto head = app.handleRequest(request("HEAD", "/"));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // Only GET and HEAD reach the files, so a POST outside the API is a 404.
  EXPECT_EQ(app.handleRequest(request("POST", "/", "{}")).status, 404);
}

}  // namespace
}  // namespace tessaly::service
