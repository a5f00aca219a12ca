// Outgoing mail: the codes for registration and password reset. Two ways out:
// - SMTP through libcurl, when a server is configured;
// - the outbox (the default): each message is printed to the log and written as a file under
//   DATA/outbox/, so a new installation can sign up on one machine without a mail server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "shell/clock.h"
#include "shell/random.h"

namespace tessaly::service {

struct MailMessage {
  std::string to;  // a checked address (no white space, control characters or angle brackets)
  std::string subject;
  std::string body;  // UTF-8 text, lines separated by "\n"
};

struct MailError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Delivers or throws MailError. Called from several threads at the same time; may block for
  // as long as the mail server takes, so only slow endpoints call it (api/router.h).
  virtual void send(const MailMessage& message) = 0;
};

// The whole message in RFC 5322 form with CRLF line ends. `base64Body` encodes the body for
// transport; otherwise it stays readable as 8-bit text.
std::string composeMail(const MailMessage& message, const std::string& from, std::int64_t dateMs,
                        const std::string& messageId, bool base64Body);

class OutboxMailer final : public Mailer {
 public:
  OutboxMailer(std::filesystem::path dir, std::string from, const Clock& clock, Random& random);
  void send(const MailMessage& message) override;

 private:
  std::filesystem::path dir_;
  std::string from_;
  const Clock& clock_;
  Random& random_;
};

struct SmtpSettings {
  std::string host;
  int port = 587;
  std::string user;
  std::string password;  // a secret: never logged, never part of an error text
  std::string from;
  std::string security = "starttls";  // "starttls", "tls" (implicit, usually port 465) or "none"
  // The whole delivery, from connecting to the server's last answer: a server that accepts and
  // then says nothing fails the send after this long.
  long timeoutSeconds = 20;
  // When signalled (the service is stopping), a delivery under way gives up within about a
  // second and fails.
  std::stop_token abandon;
};

class SmtpMailer final : public Mailer {
 public:
  SmtpMailer(SmtpSettings settings, const Clock& clock, Random& random);
  void send(const MailMessage& message) override;

 private:
  SmtpSettings settings_;
  const Clock& clock_;
  Random& random_;
};

// "Tessaly <no-reply@example.com>" → "no-reply@example.com"; a bare address stays as it is.
std::string envelopeAddress(const std::string& from);

}  // namespace tessaly::service
