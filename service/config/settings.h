// The account service's settings. Every setting is a command-line flag and an environment
// variable; a flag wins over the variable, the variable over the default. `--help` prints the
// table below, so the two can never drift apart.
//
//   tessaly-server --listen 0.0.0.0:8787 --data /var/lib/tessaly
//   TESSALY_SYNC_INTERVAL=5 tessaly-server
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The default listening address is where the interfaces look for the service by default; the
// build takes both from product.json.
#ifndef TESSALY_DEFAULT_LISTEN_HOST
#error "TESSALY_DEFAULT_LISTEN_HOST comes from product.json through the build"
#endif
#ifndef TESSALY_DEFAULT_LISTEN_PORT
#error "TESSALY_DEFAULT_LISTEN_PORT comes from product.json through the build"
#endif

namespace tessaly::service {

struct Settings {
  std::string listenHost = TESSALY_DEFAULT_LISTEN_HOST;
  std::uint16_t listenPort = TESSALY_DEFAULT_LISTEN_PORT;
  std::string dataDir = "./data";
  std::string databaseUrl;  // empty means sqlite:<dataDir>/tessaly.db
  std::string webDir = "web/dist";
  int syncIntervalSeconds = 10;
  std::size_t bodyLimitBytes = 8 * 1024 * 1024;
  int readTimeoutSeconds = 30;
  int threads = 0;        // connection threads; 0: one per processor
  int workers = 0;        // threads for slow requests (hashing, mail); 0: one per processor
  int dbConnections = 0;  // 0: two per connection thread and one per worker

  // Mail: SMTP when a host is set, otherwise the outbox (the log and DATA/outbox/).
  std::string smtpHost;
  int smtpPort = 587;
  std::string smtpUser;
  std::string smtpPassword;  // a secret: never printed
  std::string smtpSecurity = "starttls";
  int smtpTimeoutSeconds = 20;
  std::string mailFrom = "Tessaly <no-reply@localhost>";

  std::string appLatest;  // JSON text or a file path; empty: no entries
  int rateLimitScale = 1;
  std::string holidayTableFile;  // empty: the table the core is built with

  // The assistant (modules/assistant_module.cpp): the rules engine unless a chat endpoint is set.
  bool aiEnabled = true;
  int aiMonthlyQuota = 100;  // requests per account and calendar month
  std::string aiChatUrl;     // OpenAI-compatible base address, e.g. https://host/v1
  std::string aiChatModel;
  std::string aiChatKey;  // a secret: never printed
  int aiTimeoutSeconds = 30;
  int aiUtcOffsetMinutes = 480;  // the zone "today" and the quota month are read in

  std::string effectiveDatabaseUrl() const;
  std::string outboxDir() const;
  int effectiveThreads() const;
  int effectiveWorkers() const;
  int effectiveDbConnections() const;
};

struct SettingsHelp {
  std::string text;
};

struct SettingsError {
  std::string message;
};

// Reads an environment variable; absent when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

std::variant<Settings, SettingsHelp, SettingsError> parseSettings(
    const std::vector<std::string>& args, const EnvLookup& env);

// The process environment, for main().
EnvLookup processEnvironment();

}  // namespace tessaly::service
