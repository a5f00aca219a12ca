/*
 * Builds what the service tests run against: a temporary folder, a fresh database URL for either
 * backend, and a RunningService that joins a ServiceRoot to an HttpServer on an OS-chosen loopback
 * port. It also has helpers that read the newest mailed code from the outbox and pass the captcha
 * with the answer stored in the database. RunningService relies on its member order: dir_ exists
 * before the settings point into it, and root_ is built before the server whose handlers call it.
 */
#include "testing/test_service.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "testing/pg_cluster.h"

namespace tessaly::service::testing {

namespace fs = std::filesystem;

std::string backendName(TestBackend backend) {
  return backend == TestBackend::Sqlite ? "sqlite" : "postgresql";
}

TempDir::TempDir() {
  // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's own writable buffer.
  std::string pattern = (fs::temp_directory_path() / "tessaly-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string freshDatabaseUrl(TestBackend backend, const fs::path& dir) {
  if (backend == TestBackend::Sqlite) return "sqlite:" + (dir / "data" / "tessaly.db").string();
  // The atomic counter gives each call in a process a distinct name, e.g. pid 4242 yields t4242_1,
  // then t4242_2.
  static std::atomic<int> counter{0};
  return sharedPostgresCluster().createDatabase("t" + std::to_string(::getpid()) + "_" +
                                                std::to_string(++counter));
}

RunningService::RunningService(TestBackend backend, Settings settings, ServiceOverrides overrides) {
  settings.dataDir = (dir_.path() / "data").string();
  if (settings.databaseUrl.empty()) settings.databaseUrl = freshDatabaseUrl(backend, dir_.path());
  settings.webDir.clear();
  root_ = std::make_unique<ServiceRoot>(settings, overrides);
  // Both handlers reach the app through root_, which must already exist when the server is built.
  server_ = std::make_unique<HttpServer>(
      [this](const HttpRequest& r) { return root_->app().handleRequest(r); },
      ServerLimits{settings.bodyLimitBytes, std::chrono::seconds(settings.readTimeoutSeconds),
                   settings.effectiveThreads()},
      SlowRequests{&root_->workers(),
                   [this](const HttpRequest& r) { return root_->app().isSlow(r); }});
  // Port 0 lets the OS pick a free port; start returns the one it bound.
  port_ = server_->start("127.0.0.1", 0);
}

RunningService::~RunningService() {
  // Stops the server in the body, before the members are destroyed, so no handler still runs
  // against root_ while it is torn down.
  server_->stop();
}

std::vector<std::unique_ptr<ServiceModule>> publicModuleOnly(const Settings& settings) {
  ModuleContext context(settings);
  const ModuleDefinition& definition = serviceModule("public");
  return buildModules({&definition, 1}, context);
}

std::string latestMailedCode(const fs::path& outbox, const std::string& email) {
  // File names begin with the time, so the greatest name is the newest mail.
  std::string newestName, code;
  std::error_code ec;
  // With the error_code overload, a missing outbox gives no entries and so an empty code.
  for (const auto& entry : fs::directory_iterator(outbox, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string mail = text.str();
    // Matches the whole CRLF-delimited To header, so an address that only contains `email` is
    // skipped.
    if (mail.find("\r\nTo: <" + email + ">\r\n") == std::string::npos) continue;
    const std::string marker = "验证码是：";
    const std::size_t at = mail.find(marker);
    if (at == std::string::npos) continue;
    const std::string name = entry.path().filename().string();
    if (name > newestName) {
      newestName = name;
      // Takes the six bytes after the marker; a mail that ends sooner gives a shorter code.
      code = mail.substr(at + marker.size(), 6);
    }
  }
  return code;
}

std::string solveCaptcha(HttpClient& client, Database& db) {
  const auto challenge = client.api("GET", "/captcha/challenge");
  if (challenge.status != 200) return {};
  const std::string id = challenge.json()["data"]["id"];
  // Reads the stored answer straight from the table, bypassing the puzzle.
  const auto answer = db.run("SELECT answer_x FROM captchas WHERE id = $1", {id});
  if (answer.empty()) return {};
  const auto verified =
      client.api("POST", "/captcha/verify", {{"id", id}, {"x", answer.first().integer(0)}});
  return verified.status == 200 ? id : std::string{};
}

}  // namespace tessaly::service::testing
