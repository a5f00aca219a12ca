// Slow work runs on the worker pool: while sign-ins hash and mail sends hang on a mail server that
// accepts and never answers, synchronisation keeps answering, and the service still stops at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "testing/api_fixture.h"

namespace tessaly::test_paths {
extern const char* const kServerProgram;
}

namespace tessaly::service::testing {
namespace {

using Clock_ = std::chrono::steady_clock;

// An SMTP server that takes connections and then says nothing, not even its greeting, until it
// is destroyed.
class SilentSmtp {
 public:
  SilentSmtp() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        held_.push_back(fd);
      }
    });
  }
  ~SilentSmtp() {
    stop_ = true;
    thread_.join();
    for (const int fd : held_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }
  std::size_t accepted() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  // Waits until `n` connections are held; false after 20 s.
  bool waitForConnections(std::size_t n) {
    const auto end = Clock_::now() + std::chrono::seconds(20);
    while (accepted() < n) {
      if (Clock_::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  int listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> held_;
};

class SlowRequests : public ::testing::TestWithParam<TestBackend> {};

constexpr const char* kPassword = "abcd1234";

Json signInBody(const std::string& email, const std::string& captchaId, int device) {
  return {{"email", email},          {"password", kPassword},
          {"captcha_id", captchaId}, {"device_id", "device-" + std::to_string(device)},
          {"device_name", "test"},   {"device_type", "web"}};
}

TEST_P(SlowRequests, PullsAnswerWhileSignInsHashAndMailHangs) {
  SilentSmtp smtp;
  Settings settings;
  settings.threads = 2;  // as many as hanging mail requests: without the pool, both are taken
  settings.workers = 4;
  settings.smtpHost = "127.0.0.1";
  settings.smtpPort = smtp.port();
  settings.smtpSecurity = "none";
  settings.smtpTimeoutSeconds = 120;  // only stopping ends a send
  settings.rateLimitScale = 1000;     // every request of the test comes from one address
  AccountPolicy policy;               // the real Argon2id cost
  auto service = std::make_unique<RunningService>(
      GetParam(), settings, ServiceOverrides{nullptr, nullptr, nullptr, policy});
  Database& db = service->database();

  // A verified account, made directly: registering would mail.
  const std::string email = "ada@example.com";
  db.run(
      "INSERT INTO users (id, email, email_key, username, role, password_hash, verified_at, "
      "  created_at, updated_at) VALUES ('u1', $1, $1, 'ada', 'user', $2, 1, 1, 1)",
      {email, hashPassword(kPassword, policy.passwordCost)});
  HttpClient puller = service->client();
  const auto first =
      puller.api("POST", "/auth/login", signInBody(email, solveCaptcha(puller, db), 0));
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string token = first.json()["data"]["access_token"];

  // Two requests that mail: a registration and a reset, each stuck on the silent server.
  std::atomic<int> mailAnswers{0};
  std::vector<std::thread> mailers;
  for (int i = 0; i < 2; ++i) {
    HttpClient client = service->client();
    const std::string captchaId = solveCaptcha(client, db);
    ASSERT_FALSE(captchaId.empty());
    mailers.emplace_back([&mailAnswers, captchaId, i, client = std::move(client)]() mutable {
      if (i == 0) {
        client.api(
            "POST", "/auth/register",
            {{"email", "new@example.com"}, {"password", kPassword}, {"captcha_id", captchaId}});
      } else {
        client.api("POST", "/auth/forgot-password",
                   {{"email", "ada@example.com"}, {"captcha_id", captchaId}});
      }
      ++mailAnswers;
    });
  }
  ASSERT_TRUE(smtp.waitForConnections(2));

  // Sign-ins hashing at once, several each.
  constexpr int kSigners = 4, kEach = 3;
  std::atomic<int> signedIn{0};
  std::atomic<int> signing{kSigners};
  std::vector<std::thread> signers;
  for (int s = 0; s < kSigners; ++s) {
    signers.emplace_back([&, s] {
      HttpClient client = service->client();
      for (int i = 0; i < kEach; ++i) {
        const auto r = client.api("POST", "/auth/login",
                                  signInBody(email, solveCaptcha(client, db), 1 + s * kEach + i));
        if (r.status == 200) ++signedIn;
      }
      --signing;
    });
  }

  // Pulls while the sign-ins run, and a few after.
  int pulls = 0;
  int afterSignIns = 0;
  while (afterSignIns < 3) {
    if (signing.load() == 0) ++afterSignIns;
    const auto t0 = Clock_::now();
    const auto r = puller.api("POST", "/sync/pull", {{"since", 0}}, token);
    const auto took = Clock_::now() - t0;
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_LT(took, std::chrono::seconds(2)) << "pull " << pulls;
    ++pulls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& t : signers) t.join();
  EXPECT_EQ(signedIn.load(), kSigners * kEach);
  EXPECT_GE(pulls, 4);
  // The mail is still hanging: the sign-ins were not served after it.
  EXPECT_EQ(mailAnswers.load(), 0);
  EXPECT_EQ(smtp.accepted(), 2u);

  // Stopping abandons the sends instead of waiting for the mail server's timeout.
  const auto stopStart = Clock_::now();
  service.reset();
  EXPECT_LT(Clock_::now() - stopStart, std::chrono::seconds(5));
  for (auto& t : mailers) t.join();
  EXPECT_EQ(mailAnswers.load(), 2);
}

// The program itself: SIGTERM ends it with status 0 at once, also while a mail send hangs.
TEST(ServerProcess, SigtermExitsZeroPromptlyWhileMailHangs) {
  SilentSmtp smtp;
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  const std::string port = std::to_string(smtp.port());
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::execl(tessaly::test_paths::kServerProgram, tessaly::test_paths::kServerProgram, "--listen",
            "127.0.0.1:0", "--data", data.c_str(), "--web", "", "--smtp-host", "127.0.0.1",
            "--smtp-port", port.c_str(), "--smtp-security", "none", "--smtp-timeout", "120",
            "--threads", "2", "--workers", "2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // "tessaly-server: listening on http://127.0.0.1:PORT/ (…)"
  std::string said;
  const std::string marker = "listening on http://127.0.0.1:";
  char buf[512];
  while (said.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t at = said.find(marker);
  if (at == std::string::npos) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << said;
  }
  const auto servicePort = static_cast<std::uint16_t>(std::stoi(said.substr(at + marker.size())));

  auto db = Database::open("sqlite:" + data + "/tessaly.db");
  HttpClient client(servicePort);
  const std::string captchaId = solveCaptcha(client, *db);
  EXPECT_FALSE(captchaId.empty());
  std::thread registering([&client, &captchaId] {
    client.api("POST", "/auth/register",
               {{"email", "new@example.com"}, {"password", kPassword}, {"captcha_id", captchaId}});
  });
  EXPECT_TRUE(smtp.waitForConnections(1));

  const auto t0 = Clock_::now();
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         Clock_::now() - t0 < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "still running 10 s after SIGTERM";
  }
  EXPECT_LT(Clock_::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  registering.join();
  ::close(out[0]);
}

INSTANTIATE_TEST_SUITE_P(Backends, SlowRequests,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
