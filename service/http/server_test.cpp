/*
 * Drives HttpServer over real loopback sockets. ServerTest puts the App behind a server with a
 * 4096-byte body limit, a 1 s read timeout and two threads, then checks plain replies, keep-alive,
 * the 413 refusal, the read timeout and stop. ChannelServerTest uses a handler that upgrades only
 * /burst to a BurstSession, and checks queued sends, closing on stop and refused upgrades. Each
 * fixture starts its server on port 0 in SetUp and connects to the port that start returns. The
 * counters are atomics because the handler and the sessions run on server threads while the test
 * thread reads them.
 */
#include "http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "api/app.h"
#include "testing/test_service.h"
#include "testing/ws_client.h"

namespace tessaly::service {
namespace {

// A plain client socket, so the test speaks raw HTTP/1.1 exactly as a peer would.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Records whether connect succeeded, so StopEndsIdleConnections can show that a new connection
    // fails once the server has stopped.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }

  void send(const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may close early (413); the reply is still readable
      sent += static_cast<std::size_t>(n);
    }
  }

  // Everything until the server closes the connection, `until` has arrived, or `timeoutMs`
  // passes without data.
  std::string readAll(int timeoutMs = 10000, const std::string& until = {}) {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // A timeout (0) or a poll error ends the read with whatever has arrived, and closedByPeer
      // stays false; only recv can mark the connection closed.
      if (::poll(&p, 1, timeoutMs) <= 0) break;
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // recv returns 0 on an orderly close and a negative value on an error such as a reset; both
      // count as closed by the peer.
      if (n <= 0) {
        closedByPeer_ = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
      // The whole buffer is searched each time, so `until` is found even when it arrives split
      // across two recv calls.
      if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
  }
  bool closedByPeer() const { return closedByPeer_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closedByPeer_ = false;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // AnswersOverRealHttp looks for this 12 in the public settings JSON.
    settings_.syncIntervalSeconds = 12;
    app_ = std::make_unique<App>(StaticFiles({}), testing::publicModuleOnly(settings_));
    server_ = std::make_unique<HttpServer>(
        [this](const HttpRequest& r) {
          ++handled_;
          return app_->handleRequest(r);
        },
        ServerLimits{4096, std::chrono::seconds(1), 2});
    port_ = server_->start("127.0.0.1", 0);
  }
  // StopEndsIdleConnections has already stopped the server, so this may be a second call to stop.
  void TearDown() override { server_->stop(); }

  Settings settings_;
  std::unique_ptr<App> app_;
  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
  std::atomic<int> handled_{0};
};

TEST_F(ServerTest, AnswersOverRealHttp) {
  Client c(port_);
  ASSERT_TRUE(c.connected());
  c.send("GET /api/v1/settings/public HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string reply = c.readAll();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
  EXPECT_NE(reply.find(R"({"data":{"sync_interval_seconds":12,)"), std::string::npos) << reply;
}

TEST_F(ServerTest, KeepsTheConnectionForSeveralRequests) {
  Client c(port_);
  // Both requests are pipelined in a single send. The first has no Connection: close, so the
  // connection stays open for the second, whose close ends readAll.
  c.send(
      "GET /api/v1/x HTTP/1.1\r\nHost: x\r\n\r\nGET /api/v1/settings/public HTTP/1.1\r\n"
      "Host: x\r\nConnection: close\r\n\r\n");
  const std::string reply = c.readAll();
  EXPECT_NE(reply.find("HTTP/1.1 404 Not Found"), std::string::npos);
  EXPECT_NE(reply.find("\"error_code\":\"not_found\""), std::string::npos);
  EXPECT_NE(reply.find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST_F(ServerTest, RefusesABodyOverTheLimitWithoutRunningTheHandler) {
  Client c(port_);
  // 8192 bytes is twice the fixture's 4096-byte limit.
  const std::string body(8192, 'x');
  c.send(
      "POST /api/v1/settings/public HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  const std::string reply = c.readAll();
  EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
  EXPECT_NE(reply.find("\"error_code\":\"payload_too_large\""), std::string::npos) << reply;
  // Zero shows that the refusal came from the server before the request reached the App.
  EXPECT_EQ(handled_.load(), 0);
}

TEST_F(ServerTest, ClosesAConnectionThatSendsNothingInTime) {
  Client c(port_);
  c.send("GET /api/v1/settings/public HTTP/1.1\r\n");  // headers never finished
  EXPECT_EQ(c.readAll(/*timeoutMs=*/10000), "");
  EXPECT_TRUE(c.closedByPeer());  // by the 1 s read timeout, well before the 10 s wait
  EXPECT_EQ(handled_.load(), 0);
}

TEST_F(ServerTest, StopEndsIdleConnections) {
  Client c(port_);
  c.send("GET /api/v1/settings/public HTTP/1.1\r\nHost: x\r\n\r\n");  // keep-alive
  // Reading stops at the closing braces of the JSON body, because the keep-alive connection does
  // not close by itself.
  EXPECT_NE(c.readAll(10000, "}}").find("HTTP/1.1 200 OK"), std::string::npos);
  server_->stop();
  EXPECT_EQ(c.readAll(5000), "");
  EXPECT_TRUE(c.closedByPeer());
  Client late(port_);
  // Once stop has returned, nothing accepts on the port, so connect fails.
  EXPECT_FALSE(late.connected());
}

// A channel that answers "burst" with 500 copies of one message and then "end", and counts the
// channels it saw closed.
class BurstSession final : public ChannelSession {
 public:
  explicit BurstSession(std::atomic<int>& closed) : closed_(closed) {}
  void opened(std::shared_ptr<ChannelPeer> peer) override { peer_ = std::move(peer); }
  void received(std::string_view message) override {
    if (message != "burst") return;
    // The 500 sends are made back to back from within received, faster than the client can read
    // them.
    for (int i = 0; i < 500; ++i) peer_->send("same");
    peer_->send("end");
  }
  void firstMessageLate() override {}
  // Dropping the peer here releases the session's hold on it; the counter lets tests check how
  // many channels were closed.
  void closed() override {
    peer_.reset();
    ++closed_;
  }

 private:
  std::atomic<int>& closed_;
  std::shared_ptr<ChannelPeer> peer_;
};

class ChannelServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<HttpServer>(
        [this](const HttpRequest& r) {
          HttpResponse answer;
          answer.status = 426;
          // Any other path, or a request without an upgrade, keeps status 426 and gets no channel.
          if (r.path() == "/burst" && r.websocketUpgrade) {
            answer.status = 101;
            answer.channel = std::make_shared<BurstSession>(closed_);
          }
          return answer;
        },
        ServerLimits{4096, std::chrono::seconds(1), 2});
    port_ = server_->start("127.0.0.1", 0);
  }

  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
  std::atomic<int> closed_{0};
};

TEST_F(ChannelServerTest, AMessageStillQueuedIsNotQueuedAgain) {
  testing::WsClient ws(port_, "/burst");
  ASSERT_TRUE(ws.opened());
  ws.sendText("burst");
  int copies = 0;
  for (;;) {
    const auto m = ws.receive(std::chrono::seconds(10));
    ASSERT_TRUE(m);
    if (*m == "end") break;
    EXPECT_EQ(*m, "same");
    ++copies;
  }
  // The first copy may be on its way when the others come; they wait as one.
  EXPECT_GE(copies, 1);
  // An identical message that is still waiting is not queued again. At most one copy may already
  // be in flight, so 500 sends arrive as one or two copies.
  EXPECT_LE(copies, 2);
}

TEST_F(ChannelServerTest, StopClosesOpenChannelsAsGoingAwayAndReturns) {
  testing::WsClient first(port_, "/burst");
  testing::WsClient second(port_, "/burst");
  ASSERT_TRUE(first.opened() && second.opened());
  // Neither reads while the server stops: each gets the close frame, answers it too late, and is
  // cut off after the close handshake's time.
  server_->stop();
  // Checked as soon as stop returns, so stop must already have run closed on both sessions.
  EXPECT_EQ(closed_.load(), 2);
  EXPECT_TRUE(first.waitClosed(std::chrono::seconds(5)));
  EXPECT_EQ(first.closeCode(), 1001);
  EXPECT_EQ(first.closeReason(), "going away");
  EXPECT_TRUE(second.waitClosed(std::chrono::seconds(5)));
  EXPECT_EQ(second.closeCode(), 1001);
}

TEST_F(ChannelServerTest, OnlyAnUpgradeTheHandlerAcceptsOpensAChannel) {
  EXPECT_FALSE(testing::WsClient(port_, "/elsewhere").opened());
  Client plain(port_);
  plain.send("GET /burst HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(plain.readAll().rfind("HTTP/1.1 426", 0), 0u);
  EXPECT_EQ(closed_.load(), 0);
}

}  // namespace
}  // namespace tessaly::service
