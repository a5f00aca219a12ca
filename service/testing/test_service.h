// A running service for tests and the benchmark: a fresh database on either backend, its own
// data folder (with the mail outbox), and the HTTP server on a free loopback port.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "http/server.h"
#include "shell/service_root.h"
#include "testing/http_client.h"

namespace tessaly::service::testing {

enum class TestBackend { Sqlite, Postgres };
std::string backendName(TestBackend backend);

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The URL of a new, empty database: a file under `dir` for SQLite, a new database in the
// process's shared cluster for PostgreSQL.
std::string freshDatabaseUrl(TestBackend backend, const std::filesystem::path& dir);

class RunningService {
 public:
  // `settings` gets the data folder, and a fresh database unless it names one; the rest is kept
  // as given.
  RunningService(TestBackend backend, Settings settings, ServiceOverrides overrides = {});
  ~RunningService();

  std::uint16_t port() const { return port_; }
  ServiceRoot& root() { return *root_; }
  Database& database() { return root_->database(); }
  std::filesystem::path outbox() const { return dir_.path() / "data" / "outbox"; }
  HttpClient client() const { return HttpClient(port_); }

 private:
  TempDir dir_;
  std::unique_ptr<ServiceRoot> root_;
  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
};

// The public module alone, which needs no database: what the transport tests of the App and the
// server serve. It keeps a reference to `settings`.
std::vector<std::unique_ptr<ServiceModule>> publicModuleOnly(const Settings& settings);

// The code in the newest outbox mail to `email`, or empty when there is none.
std::string latestMailedCode(const std::filesystem::path& outbox, const std::string& email);

// Asks for a challenge and solves it with the answer read from the database, as only a test can.
// Returns the solved id, or empty when a step failed.
std::string solveCaptcha(HttpClient& client, Database& db);

}  // namespace tessaly::service::testing
