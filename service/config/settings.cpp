/*
 * Builds the server's Settings from environment variables and then from command-line arguments,
 * both driven by one table of options. Each table row pairs a flag, a variable name, a value name
 * and help text with an apply function that checks one value and stores it into Settings.
 * parseSettings applies every set variable in table order, then walks the arguments, so a flag
 * given on the command line overwrites its variable. It returns the filled Settings, the help
 * text, or the first error met. The effective* methods turn zero or empty fields into derived
 * defaults when they are read.
 */
#include "config/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace tessaly::service {
namespace {

// One row per setting: parseSettings matches flag against arguments and env against the
// environment, and valueName appears both in the help text and in the "needs a value" error.
struct Option {
  const char* flag;
  const char* env;
  const char* valueName;
  const char* help;
  // Applies a value; returns an error text when the value is not acceptable.
  std::optional<std::string> (*apply)(Settings&, const std::string&);
};

// The whole text must be the number: ptr != end rejects trailing characters such as "10s", and
// from_chars rejects leading spaces or '+' and reports overflow through ec. Bounds are inclusive,
// so "65536" with max 65535 gives nullopt.
template <typename T>
std::optional<T> parseNumber(const std::string& text, T min, T max) {
  T value{};
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

// Splits at the last colon so "[::1]:8080" yields host "[::1]", stripped to "::1", and port 8080.
// colon == 0 rejects ":8080", an empty host. Port 0 is accepted. Settings is untouched unless both
// host and port pass.
std::optional<std::string> applyListen(Settings& s, const std::string& v) {
  const std::size_t colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return "expected HOST:PORT";
  std::string host = v.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const auto port = parseNumber<unsigned>(v.substr(colon + 1), 0, 65535);
  if (!port) return "port must be a number from 0 to 65535";
  s.listenHost = host;
  s.listenPort = static_cast<std::uint16_t>(*port);
  return std::nullopt;
}

// rfind(prefix, 0) == 0 is a prefix test; only the scheme is checked, not the rest of the address.
std::optional<std::string> applyDatabase(Settings& s, const std::string& v) {
  if (v.rfind("sqlite:", 0) != 0 && v.rfind("postgresql://", 0) != 0 &&
      v.rfind("postgres://", 0) != 0)
    return "expected sqlite:PATH or a postgresql:// URL";
  s.databaseUrl = v;
  return std::nullopt;
}

// The two levels make the argument expand before # turns it into text, so the help shows the
// default port's value rather than the macro's name.
#define TESSALY_TEXT_OF(x) #x
#define TESSALY_TEXT(x) TESSALY_TEXT_OF(x)

// Row order fixes the order in which variables are applied and the order of the help text; a new
// setting needs only a new row here.
const Option kOptions[] = {
    {"--listen", "TESSALY_LISTEN", "HOST:PORT",
     "address to listen on (default " TESSALY_DEFAULT_LISTEN_HOST
     ":" TESSALY_TEXT(TESSALY_DEFAULT_LISTEN_PORT) ")",
     &applyListen},
    {"--data", "TESSALY_DATA", "DIR",
     "data directory: the SQLite database and the mail outbox DIR/outbox (default ./data)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // Empty is refused because outboxDir and the default database path are both made by
       // appending to dataDir.
       if (v.empty()) return "must not be empty";
       s.dataDir = v;
       return std::nullopt;
     }},
    {"--db", "TESSALY_DB", "URL",
     "database: sqlite:PATH or postgresql://… (default sqlite:DIR/tessaly.db)", &applyDatabase},
    {"--web", "TESSALY_WEB", "DIR",
     "the interface build served at / (default web/dist; empty serves the API only)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // Empty is allowed here; the help text says an empty directory serves only the API.
       s.webDir = v;
       return std::nullopt;
     }},
    {"--sync-interval", "TESSALY_SYNC_INTERVAL", "SECONDS",
     "synchronisation poll interval the interfaces are told (default 10)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 1, 3600);
       if (!n) return "must be a whole number of seconds from 1 to 3600";
       s.syncIntervalSeconds = *n;
       return std::nullopt;
     }},
    {"--body-limit", "TESSALY_BODY_LIMIT", "BYTES",
     "largest request body accepted; larger ones get 413 (default 8388608)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // 1 << 30 is 1073741824, the upper bound named in the error text.
       const auto n = parseNumber<std::size_t>(v, 1024, std::size_t{1} << 30);
       if (!n) return "must be a number of bytes from 1024 to 1073741824";
       s.bodyLimitBytes = *n;
       return std::nullopt;
     }},
    {"--read-timeout", "TESSALY_READ_TIMEOUT", "SECONDS",
     "time allowed to receive one request before the connection is closed (default 30)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 1, 3600);
       if (!n) return "must be a whole number of seconds from 1 to 3600";
       s.readTimeoutSeconds = *n;
       return std::nullopt;
     }},
    {"--threads", "TESSALY_THREADS", "N",
     "threads serving connections (default 0: one per processor, at least 2)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // 0 is kept as given and means "derive it"; effectiveThreads resolves it.
       const auto n = parseNumber<int>(v, 0, 256);
       if (!n) return "must be a number from 0 to 256";
       s.threads = *n;
       return std::nullopt;
     }},
    {"--workers", "TESSALY_WORKERS", "N",
     "threads for slow requests: password hashing and mail (default 0: one per processor, at "
     "least 2); each hash takes 64 MiB while it runs",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 0, 256);
       if (!n) return "must be a number from 0 to 256";
       s.workers = *n;
       return std::nullopt;
     }},
    {"--db-connections", "TESSALY_DB_CONNECTIONS", "N",
     "most database connections open at once (default 0: two per connection thread and one per "
     "worker)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 0, 512);
       if (!n) return "must be a number from 0 to 512";
       s.dbConnections = *n;
       return std::nullopt;
     }},
    {"--smtp-host", "TESSALY_SMTP_HOST", "HOST",
     "send mail through this SMTP server (default none: mail goes to the log and DIR/outbox)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       s.smtpHost = v;
       return std::nullopt;
     }},
    {"--smtp-port", "TESSALY_SMTP_PORT", "PORT", "the SMTP server's port (default 587)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 1, 65535);
       if (!n) return "must be a number from 1 to 65535";
       s.smtpPort = *n;
       return std::nullopt;
     }},
    {"--smtp-user", "TESSALY_SMTP_USER", "NAME", "user name for SMTP authentication",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       s.smtpUser = v;
       return std::nullopt;
     }},
    {"--smtp-password", "TESSALY_SMTP_PASSWORD", "SECRET",
     "password for SMTP authentication; prefer the variable, which other users cannot see in the "
     "process list",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       s.smtpPassword = v;
       return std::nullopt;
     }},
    {"--smtp-security", "TESSALY_SMTP_SECURITY", "MODE",
     "starttls (default), tls (implicit TLS, usually port 465) or none",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // Matching is exact and case-sensitive, so "TLS" is refused.
       if (v != "starttls" && v != "tls" && v != "none") return "expected starttls, tls or none";
       s.smtpSecurity = v;
       return std::nullopt;
     }},
    {"--smtp-timeout", "TESSALY_SMTP_TIMEOUT", "SECONDS",
     "time allowed for one mail delivery before it counts as failed (default 20)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 1, 600);
       if (!n) return "must be a whole number of seconds from 1 to 600";
       s.smtpTimeoutSeconds = *n;
       return std::nullopt;
     }},
    {"--mail-from", "TESSALY_MAIL_FROM", "ADDRESS",
     "sender of the code mails (default \"Tessaly <no-reply@localhost>\")",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // Refusing CR and LF keeps the sender one line of text.
       if (v.empty() || v.find_first_of("\r\n") != std::string::npos)
         return "must be one line of text";
       s.mailFrom = v;
       return std::nullopt;
     }},
    {"--app-latest", "TESSALY_APP_LATEST", "JSON|FILE",
     "newest versions for GET /app/latest: the JSON itself or a file holding it, read at each "
     "request (default none: no entries)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // Stored unchecked; the help text says it may be JSON or a file name and is read at each
       // request.
       s.appLatest = v;
       return std::nullopt;
     }},
    {"--holiday-table", "TESSALY_HOLIDAY_TABLE", "FILE",
     "a newer statutory holiday table (the text tools/holidays/build.mjs writes) that devices "
     "fetch from GET /settings/holidays; read at start (default: the one built in)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       s.holidayTableFile = v;
       return std::nullopt;
     }},
    {"--rate-limit-scale", "TESSALY_RATE_LIMIT_SCALE", "N",
     "multiplies every rate limit (default 1; load tests raise it)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 1, 1000000);
       if (!n) return "must be a number from 1 to 1000000";
       s.rateLimitScale = *n;
       return std::nullopt;
     }},
    {"--ai", "TESSALY_AI", "on|off",
     "the assistant's endpoints /ai/parse and /ai/weekly-summary; off answers 503 (default on)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       if (v != "on" && v != "off") return "expected on or off";
       // Any accepted value other than "on" turns the assistant off.
       s.aiEnabled = v == "on";
       return std::nullopt;
     }},
    {"--ai-quota", "TESSALY_AI_QUOTA", "N",
     "assistant requests each account may make per calendar month (default 100)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // 0 is accepted as a quota.
       const auto n = parseNumber<int>(v, 0, 1000000);
       if (!n) return "must be a number from 0 to 1000000";
       s.aiMonthlyQuota = *n;
       return std::nullopt;
     }},
    {"--ai-chat-url", "TESSALY_AI_CHAT_URL", "URL",
     "OpenAI-compatible chat service the assistant asks, its base address ending before "
     "/chat/completions (default none: the built-in rules answer)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       if (!v.empty() && v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
         return "expected an http:// or https:// address";
       s.aiChatUrl = v;
       return std::nullopt;
     }},
    {"--ai-chat-model", "TESSALY_AI_CHAT_MODEL", "NAME", "model name sent to the chat service",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       s.aiChatModel = v;
       return std::nullopt;
     }},
    {"--ai-chat-key", "TESSALY_AI_CHAT_KEY", "SECRET",
     "API key for the chat service, sent as a bearer token; prefer the variable",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       if (v.find_first_of("\r\n") != std::string::npos) return "must be one line";
       s.aiChatKey = v;
       return std::nullopt;
     }},
    {"--ai-timeout", "TESSALY_AI_TIMEOUT", "SECONDS",
     "time allowed for one answer of the chat service (default 30)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       const auto n = parseNumber<int>(v, 1, 55);
       if (!n) return "must be a whole number of seconds from 1 to 55";
       s.aiTimeoutSeconds = *n;
       return std::nullopt;
     }},
    {"--ai-utc-offset", "TESSALY_AI_UTC_OFFSET", "MINUTES",
     "the assistant's time zone as minutes east of UTC, for today and the quota month (default "
     "480, China)",
     [](Settings& s, const std::string& v) -> std::optional<std::string> {
       // The range is -12 to +14 hours east of UTC; the default 480 is +8 hours.
       const auto n = parseNumber<int>(v, -720, 840);
       if (!n) return "must be a number of minutes from -720 to 840";
       s.aiUtcOffsetMinutes = *n;
       return std::nullopt;
     }},
};

// Every option line comes from kOptions, so the help cannot miss a row; --help is not in the table
// and is added by hand.
std::string helpText() {
  std::ostringstream out;
  out << "Usage: tessaly-server [OPTION VALUE]...\n"
         "The Tessaly account service. Each option may also be set by its environment variable;\n"
         "an option given on the command line wins.\n\n";
  for (const auto& o : kOptions) {
    out << "  " << o.flag << ' ' << o.valueName << "  (" << o.env << ")\n      " << o.help << '\n';
  }
  out << "  --help\n      print this text\n";
  return out.str();
}

}  // namespace

// With dataDir "./data" and no --db, this gives "sqlite:./data/tessaly.db".
std::string Settings::effectiveDatabaseUrl() const {
  return databaseUrl.empty() ? "sqlite:" + dataDir + "/tessaly.db" : databaseUrl;
}

// Derived from dataDir at each call, so it follows the last --data value applied.
std::string Settings::outboxDir() const {
  return dataDir + "/outbox";
}

// The floor of 2 applies to an explicit value too: threads = 1 gives 2. hardware_concurrency can
// return 0, which the floor also covers.
int Settings::effectiveThreads() const {
  return std::max(2, threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency()));
}

// Unlike effectiveThreads, an explicit value is used as is, so workers = 1 stays 1; only the
// derived default has a floor of 2.
int Settings::effectiveWorkers() const {
  return workers > 0 ? workers : std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

// With 4 processors and both counts at 0: 2 * 4 + 4 = 12 connections.
int Settings::effectiveDbConnections() const {
  return dbConnections > 0 ? dbConnections : 2 * effectiveThreads() + effectiveWorkers();
}

// Variables are applied before arguments so arguments overwrite them. The first failing value
// stops parsing, with the error prefixed by the variable name or the flag.
std::variant<Settings, SettingsHelp, SettingsError> parseSettings(
    const std::vector<std::string>& args, const EnvLookup& env) {
  Settings settings;
  for (const auto& o : kOptions) {
    if (const auto value = env(o.env)) {
      if (auto err = o.apply(settings, *value))
        return SettingsError{std::string(o.env) + ": " + *err};
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-h" is accepted only here; it has no table row. Errors from earlier arguments have already
    // returned before help is reached.
    if (arg == "--help" || arg == "-h") return SettingsHelp{helpText()};
    std::string name = arg;
    std::optional<std::string> value;
    // "--name=value" splits at the first '=' and may give an empty value, so "--web=" clears
    // webDir. An argument with '=' but no leading "--" is looked up whole and fails as unknown.
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const Option* option = nullptr;
    // Linear search; with distinct flags at most one row matches.
    for (const auto& o : kOptions)
      if (name == o.flag) option = &o;
    if (!option) return SettingsError{"unknown option " + name + " (see --help)"};
    // Without '=', the next argument becomes the value whatever it looks like, so "--web
    // --threads" sets webDir to "--threads".
    if (!value) {
      // A flag written as the last argument, with no '=', has no value left to take.
      if (i + 1 >= args.size()) return SettingsError{name + " needs a value " + option->valueName};
      value = args[++i];
    }
    if (auto err = option->apply(settings, *value)) return SettingsError{name + ": " + *err};
  }
  return settings;
}

EnvLookup processEnvironment() {
  // Reads the environment at each call. An unset variable gives nullopt and is skipped, but a
  // variable set to empty yields "", which apply still checks; TESSALY_DATA="" therefore fails.
  return [](const std::string& name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  };
}

}  // namespace tessaly::service
