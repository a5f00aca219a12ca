/*
 * Tests parseSettings against an in-memory environment: defaults, flag-over-variable precedence,
 * derived values such as the database URL, outbox and connection counts, refusal messages that
 * name the offending source without echoing its value, and the help text. Each test reads the
 * variant with std::get, so an unexpected alternative throws and fails the test.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace tessaly::service {
namespace {

// The map is captured by value, so the lookup outlives its argument; a name mapped to "" reads as
// set but empty, not as absent.
EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Settings, DefaultsServeLoopbackAndSqliteUnderData) {
  const auto s = std::get<Settings>(parseSettings({}, envOf({})));
  EXPECT_EQ(s.listenHost, "127.0.0.1");
  EXPECT_EQ(s.listenPort, 8787);
  // With no database URL the path is built from the data directory: "./data" gives
  // "sqlite:./data/tessaly.db", and the outbox sits beside it.
  EXPECT_EQ(s.effectiveDatabaseUrl(), "sqlite:./data/tessaly.db");
  EXPECT_EQ(s.outboxDir(), "./data/outbox");
  EXPECT_EQ(s.syncIntervalSeconds, 10);
}

TEST(Settings, FlagsWinOverEnvironment) {
  // "--sync-interval=5" checks the name=value form beside the two-argument form.
  const auto s = std::get<Settings>(
      parseSettings({"--listen", "0.0.0.0:9000", "--sync-interval=5", "--data", "/srv/t"},
                    envOf({{"TESSALY_LISTEN", "127.0.0.1:1"},
                           {"TESSALY_SYNC_INTERVAL", "30"},
                           {"TESSALY_WEB", ""},
                           {"TESSALY_DB", "postgresql://u@h/db"}})));
  EXPECT_EQ(s.listenHost, "0.0.0.0");
  EXPECT_EQ(s.listenPort, 9000);
  EXPECT_EQ(s.syncIntervalSeconds, 5);
  // The variable still applies where no flag is given, and an empty value replaces the "web/dist"
  // default rather than being ignored.
  EXPECT_EQ(s.webDir, "");
  // An explicit database URL is kept as given even though --data changes, while the outbox still
  // follows the data directory.
  EXPECT_EQ(s.effectiveDatabaseUrl(), "postgresql://u@h/db");
  EXPECT_EQ(s.outboxDir(), "/srv/t/outbox");
}

TEST(Settings, MailGoesToTheOutboxUnlessAServerIsSet) {
  const auto plain = std::get<Settings>(parseSettings({}, envOf({})));
  EXPECT_EQ(plain.smtpHost, "");
  const auto smtp = std::get<Settings>(parseSettings(
      {"--smtp-host", "smtp.example.com", "--smtp-security", "tls", "--smtp-port", "465"},
      envOf({{"TESSALY_SMTP_USER", "mailer"}, {"TESSALY_SMTP_PASSWORD", "s3cret"}})));
  EXPECT_EQ(smtp.smtpHost, "smtp.example.com");
  EXPECT_EQ(smtp.smtpPort, 465);
  EXPECT_EQ(smtp.smtpSecurity, "tls");
  EXPECT_EQ(smtp.smtpUser, "mailer");
  EXPECT_EQ(smtp.smtpPassword, "s3cret");
  // A refused value is never repeated back: it may be the password.
  const auto refused = parseSettings({"--smtp-port", "s3cret"}, envOf({}));
  EXPECT_EQ(std::get<SettingsError>(refused).message.find("s3cret"), std::string::npos);
}

TEST(Settings, WorkerPoolAndDatabaseConnections) {
  const auto s = std::get<Settings>(
      parseSettings({"--threads", "3", "--workers", "5"}, envOf({{"TESSALY_SMTP_TIMEOUT", "7"}})));
  EXPECT_EQ(s.effectiveThreads(), 3);
  EXPECT_EQ(s.effectiveWorkers(), 5);
  EXPECT_EQ(s.smtpTimeoutSeconds, 7);
  // Each worker holds at most one connection at a time, besides two per connection thread.
  EXPECT_EQ(s.effectiveDbConnections(), 11);
  // An explicit single worker is kept as given.
  const auto one = std::get<Settings>(parseSettings({"--workers", "1"}, envOf({})));
  EXPECT_EQ(one.effectiveWorkers(), 1);
  // The default is only checked as at least two, so the test holds on any processor count.
  EXPECT_GE(std::get<Settings>(parseSettings({}, envOf({}))).effectiveWorkers(), 2);
}

TEST(Settings, AssistantRunsOnTheRulesUnlessAChatServiceIsSet) {
  const auto plain = std::get<Settings>(parseSettings({}, envOf({})));
  EXPECT_TRUE(plain.aiEnabled);
  EXPECT_EQ(plain.aiMonthlyQuota, 100);
  EXPECT_EQ(plain.aiChatUrl, "");
  EXPECT_EQ(plain.aiTimeoutSeconds, 30);
  EXPECT_EQ(plain.aiUtcOffsetMinutes, 480);
  // Model, key, switch and offset come from variables and the rest from flags; "off" turns the
  // assistant off, a zero quota is accepted and a negative offset is kept.
  const auto chat = std::get<Settings>(parseSettings(
      {"--ai-chat-url", "https://llm.example.com/v1", "--ai-quota=0", "--ai-timeout", "5"},
      envOf({{"TESSALY_AI_CHAT_MODEL", "m1"},
             {"TESSALY_AI_CHAT_KEY", "sk-s3cret"},
             {"TESSALY_AI", "off"},
             {"TESSALY_AI_UTC_OFFSET", "-300"}})));
  EXPECT_FALSE(chat.aiEnabled);
  EXPECT_EQ(chat.aiChatUrl, "https://llm.example.com/v1");
  EXPECT_EQ(chat.aiChatModel, "m1");
  EXPECT_EQ(chat.aiChatKey, "sk-s3cret");
  EXPECT_EQ(chat.aiMonthlyQuota, 0);
  EXPECT_EQ(chat.aiTimeoutSeconds, 5);
  EXPECT_EQ(chat.aiUtcOffsetMinutes, -300);
  // The key is never repeated back, neither by the help nor by a refusal.
  const auto help = std::get<SettingsHelp>(
                        parseSettings({"--help"}, envOf({{"TESSALY_AI_CHAT_KEY", "sk-s3cret"}})))
                        .text;
  EXPECT_NE(help.find("TESSALY_AI_CHAT_KEY"), std::string::npos);
  EXPECT_EQ(help.find("sk-s3cret"), std::string::npos);
  // The value carries a newline, which gets it refused; the message still must not contain the
  // key.
  const auto refused = parseSettings({"--ai-chat-key", "sk-s3cret\nX"}, envOf({}));
  EXPECT_EQ(std::get<SettingsError>(refused).message.find("sk-s3cret"), std::string::npos);
}

TEST(Settings, Ipv6ListenAddress) {
  // The brackets around an IPv6 host are stripped and the port is read after them.
  const auto s = std::get<Settings>(parseSettings({"--listen", "[::1]:8787"}, envOf({})));
  EXPECT_EQ(s.listenHost, "::1");
}

// Each row must be refused, and its message must contain the flag or variable named in `mentions`,
// so the reader learns which source to correct; rows cover a missing host or port, out-of-range
// numbers, unknown schemes and options, a missing value, and a mail sender carrying a line break
// that would start another header.
TEST(Settings, BadValuesAreRefusedWithTheirName) {
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* mentions;
  } cases[] = {
      {{"--listen", "8787"}, {}, "--listen"},
      {{"--listen", "host:99999"}, {}, "--listen"},
      {{"--sync-interval", "0"}, {}, "--sync-interval"},
      {{"--sync-interval", "ten"}, {}, "--sync-interval"},
      {{"--body-limit", "12"}, {}, "--body-limit"},
      {{"--db", "mysql://x"}, {}, "--db"},
      {{"--data", ""}, {}, "--data"},
      {{"--listen"}, {}, "needs a value"},
      {{"--colour", "red"}, {}, "unknown option --colour"},
      {{}, {{"TESSALY_SYNC_INTERVAL", "-3"}}, "TESSALY_SYNC_INTERVAL"},
      {{"--smtp-security", "ssl"}, {}, "--smtp-security"},
      {{"--smtp-port", "0"}, {}, "--smtp-port"},
      {{"--rate-limit-scale", "0"}, {}, "--rate-limit-scale"},
      {{"--db-connections", "-1"}, {}, "--db-connections"},
      {{"--mail-from", "a\r\nBcc: x"}, {}, "--mail-from"},
      {{"--workers", "-1"}, {}, "--workers"},
      {{"--smtp-timeout", "0"}, {}, "--smtp-timeout"},
      {{"--ai", "yes"}, {}, "--ai"},
      {{"--ai-quota", "-1"}, {}, "--ai-quota"},
      {{"--ai-chat-url", "llm.example.com"}, {}, "--ai-chat-url"},
      {{"--ai-timeout", "60"}, {}, "--ai-timeout"},
      {{}, {{"TESSALY_AI_UTC_OFFSET", "900"}}, "TESSALY_AI_UTC_OFFSET"},
  };
  for (const auto& c : cases) {
    const auto result = parseSettings(c.args, envOf(c.env));
    const auto* error = std::get_if<SettingsError>(&result);
    // ASSERT stops the loop at the first accepted row, printing that row's expected mention; the
    // EXPECT below prints the actual message instead.
    ASSERT_NE(error, nullptr) << c.mentions;
    EXPECT_NE(error->message.find(c.mentions), std::string::npos) << error->message;
  }
}

TEST(Settings, HelpListsEveryFlagWithItsVariable) {
  // The list samples flag and variable pairs; each must appear somewhere in the text, not
  // necessarily on the same line.
  const auto help = std::get<SettingsHelp>(parseSettings({"--help"}, envOf({}))).text;
  for (const char* word : {"--listen",
                           "TESSALY_LISTEN",
                           "--db",
                           "TESSALY_DB",
                           "--data",
                           "TESSALY_DATA",
                           "--web",
                           "TESSALY_WEB",
                           "--sync-interval",
                           "TESSALY_SYNC_INTERVAL",
                           "--body-limit",
                           "TESSALY_BODY_LIMIT",
                           "--smtp-host",
                           "TESSALY_SMTP_HOST",
                           "--smtp-password",
                           "TESSALY_SMTP_PASSWORD",
                           "--app-latest",
                           "TESSALY_APP_LATEST",
                           "--rate-limit-scale",
                           "TESSALY_RATE_LIMIT_SCALE"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace tessaly::service
