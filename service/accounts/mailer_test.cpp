/*
 * Tests message composition, the outbox, and SMTP delivery. For SMTP, a small server runs on a
 * loopback port in its own thread. It answers EHLO, AUTH PLAIN, MAIL, RCPT, DATA and QUIT, and
 * records every line the client sends. The tests can therefore read what went over the connection:
 * the envelope, the encoded subject and the base64 credentials. They also confirm that a refused
 * login fails without the password in the error text.
 */
#include "accounts/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "shell/log.h"
#include "testing/seeded_random.h"
#include "testing/test_service.h"

namespace tessaly::service {
namespace {

namespace fs = std::filesystem;

std::string fromBase64(const std::string& text) {
  // Decoded data is never longer than its base64 text, so text.size() bytes are enough. CR and LF
  // are ignored, so the 76-character body lines decode as one.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(),
                        text.size(), "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return "(not base64)";
  out.resize(length);
  return out;
}

// A non-ASCII address, subject and body, along with an apostrophe, go through every encoding path.
const MailMessage kMessage{"o'brien@例子.中国", "Tessaly 注册验证码",
                           "验证码是：123456\n请勿回复。"};

TEST(Mail, ComposedMessageCarriesUtf8SafelyInBothEncodings) {
  const std::string readable = composeMail(kMessage, "Tessaly <no-reply@t.example>",
                                           1'700'000'000'000, "<id@t.example>", false);
  EXPECT_NE(readable.find("From: Tessaly <no-reply@t.example>\r\n"), std::string::npos);
  EXPECT_NE(readable.find("To: <o'brien@例子.中国>\r\n"), std::string::npos);
  EXPECT_NE(readable.find("Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"), std::string::npos);
  // The Chinese subject must be an encoded word whose payload decodes back to the exact subject.
  EXPECT_NE(readable.find("Subject: =?UTF-8?B?"), std::string::npos);
  const std::size_t s = readable.find("=?UTF-8?B?") + 10;
  EXPECT_EQ(fromBase64(readable.substr(s, readable.find("?=", s) - s)), kMessage.subject);
  // The "\n" in the body must arrive as CRLF, with a final CRLF added.
  EXPECT_NE(readable.find("\r\n\r\n验证码是：123456\r\n请勿回复。\r\n"), std::string::npos);

  const std::string encoded =
      composeMail(kMessage, "no-reply@t.example", 0, "<id@t.example>", true);
  const std::size_t body = encoded.find("\r\n\r\n") + 4;
  EXPECT_NE(encoded.find("Content-Transfer-Encoding: base64"), std::string::npos);
  // The decoded base64 body is in CRLF form with no CRLF added at the end, unlike the 8-bit body.
  EXPECT_EQ(fromBase64(encoded.substr(body)), "验证码是：123456\r\n请勿回复。");
  EXPECT_EQ(envelopeAddress("Tessaly <no-reply@t.example>"), "no-reply@t.example");
  EXPECT_EQ(envelopeAddress("no-reply@t.example"), "no-reply@t.example");
}

TEST(Mail, OutboxWritesEachMessageAsAFileAndToTheLog) {
  testing::TempDir dir;
  ManualClock clock(1'700'000'000'000);
  testing::SeededRandom random(7);
  std::string logged;
  // The log sink is captured so the test can see what send logged, and restored afterwards.
  const auto previous = setLogSink([&logged](std::string_view line) { logged += line; });
  OutboxMailer mailer(dir.path() / "outbox", "Tessaly <no-reply@localhost>", clock, random);
  mailer.send(kMessage);
  mailer.send(kMessage);
  setLogSink(previous);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir.path() / "outbox")) files.push_back(e.path());
  // ManualClock never moves, so both sends share one millisecond and their names differ only in
  // the random part.
  ASSERT_EQ(files.size(), 2u);  // same millisecond, still two files
  std::ifstream in(files[0]);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("To: <o'brien@例子.中国>"), std::string::npos);
  EXPECT_EQ(testing::latestMailedCode(dir.path() / "outbox", kMessage.to), "123456");
  EXPECT_NE(logged.find("验证码是：123456"), std::string::npos);
}

// Just enough of an SMTP server on a loopback port to receive one message.
class SmtpStandIn {
 public:
  explicit SmtpStandIn(bool acceptLogin) : acceptLogin_(acceptLogin) {
    // addr's port stays 0, so the kernel picks a free port, which getsockname reads back.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The serving thread starts last, once port_ is known.
    thread_ = std::thread([this] { serve(); });
  }
  ~SmtpStandIn() {
    // Joining waits until the client has quit or the connection has ended.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Everything the client said, after the conversation ended.
  const std::string& transcript() {
    // Joins first, so the serving thread no longer writes transcript_ while it is being read.
    if (thread_.joinable()) thread_.join();
    return transcript_;
  }

 private:
  void serve() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    // A 10-second receive timeout ends the conversation if the client goes silent, so a test
    // cannot wait forever.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto say = [fd](const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
    std::string pending;
    // Returns the next CRLF-terminated line and keeps any extra bytes that recv brought for the
    // next call. Each line is added to the transcript. Returns nullopt on close, error or timeout.
    auto line = [&]() -> std::optional<std::string> {
      char buf[4096];
      std::size_t eol;
      while ((eol = pending.find("\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        pending.append(buf, static_cast<std::size_t>(n));
      }
      std::string l = pending.substr(0, eol);
      pending.erase(0, eol + 2);
      transcript_ += l + "\n";
      return l;
    };
    say("220 stand-in ESMTP\r\n");
    while (auto l = line()) {
      // Commands are recognised by their first four characters.
      const std::string cmd = l->substr(0, 4);
      if (cmd == "EHLO") {
        // Advertising AUTH PLAIN makes the client log in with the configured user.
        say("250-stand-in\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n");
      } else if (cmd == "AUTH") {
        // "AUTH PLAIN" is 10 characters. A longer line carries the credentials itself; otherwise
        // they come on the line after an empty 334 challenge.
        if (l->size() <= 11) {  // "AUTH PLAIN" without the initial response
          say("334 \r\n");
          line();
        }
        say(acceptLogin_ ? "235 ok\r\n" : "535 credentials refused\r\n");
      } else if (cmd == "MAIL" || cmd == "RCPT") {
        say("250 ok\r\n");
      } else if (cmd == "DATA") {
        say("354 go on\r\n");
        // The message is read up to the lone dot that ends DATA, and its lines go into the
        // transcript too.
        while (auto d = line())
          if (*d == ".") break;
        say("250 queued\r\n");
      } else if (cmd == "QUIT") {
        say("221 bye\r\n");
        break;
      } else {
        say("502 no\r\n");
      }
    }
    ::close(fd);
  }

  bool acceptLogin_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string transcript_;
};

TEST(Mail, SmtpDeliversWithAuthenticationAndNeverRepeatsThePassword) {
  ManualClock clock(1'700'000'000'000);
  testing::SeededRandom random(9);
  const std::string secret = "smtp-Secret-42";
  {
    SmtpStandIn server(true);
    SmtpMailer mailer(
        {"127.0.0.1", server.port(), "mailer", secret, "Tessaly <no-reply@t.example>", "none", 10},
        clock, random);
    mailer.send(kMessage);
    const std::string& said = server.transcript();
    EXPECT_NE(said.find("MAIL FROM:<no-reply@t.example>"), std::string::npos) << said;
    EXPECT_NE(said.find("RCPT TO:<o'brien@例子.中国>"), std::string::npos) << said;
    EXPECT_NE(said.find("Subject: =?UTF-8?B?"), std::string::npos) << said;
    // AUTH PLAIN carries "\0user\0password" in base64.
    const std::size_t auth = said.find("AUTH PLAIN");
    ASSERT_NE(auth, std::string::npos) << said;
    // Skips the space or line break after "AUTH PLAIN", whether the credentials follow on the same
    // line or after the 334 prompt.
    const std::size_t b64 = said.find_first_not_of(" \n", auth + 10);
    const std::string credentials = fromBase64(said.substr(b64, said.find('\n', b64) - b64));
    // The literal is given length 8, so both of its NULs are kept.
    EXPECT_EQ(credentials, std::string("\0mailer\0", 8) + secret);
  }
  {
    // With the login refused, send must throw a MailError that names the host but never contains
    // the password.
    SmtpStandIn server(false);
    SmtpMailer mailer(
        {"127.0.0.1", server.port(), "mailer", secret, "no-reply@t.example", "none", 10}, clock,
        random);
    try {
      mailer.send(kMessage);
      ADD_FAILURE() << "a refused login must fail the delivery";
    } catch (const MailError& e) {
      EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tessaly::service
