// The live channel over real WebSockets, on both backends: who is let in, who is told of a
// push, across two service processes over one PostgreSQL database, and shutdown.
#include <gtest/gtest.h>

#include <thread>

#include "live/channel_registry.h"
#include "live/live_channel.h"
#include "live/notifier.h"
#include "testing/api_fixture.h"
#include "testing/ws_client.h"

namespace tessaly::service::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kNotice = 10s;   // how long a notice that must come may take at most
constexpr auto kQuiet = 400ms;  // how long a channel that must hear nothing is watched
const std::string kChanged = R"({"type":"changed"})";

class LiveApi : public ApiTest {
 protected:
  void SetUp() override {
    Settings settings;
    settings.rateLimitScale = 100;  // one client address signs every account in here
    start(settings);
    alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-00000000000a");
    aliceTablet_ =
        ok(login("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-00000000000b"));
    bob_ = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-00000000000a");
  }

  static std::string token(const Json& who) { return who["access_token"]; }

  WsClient channel() const { return WsClient(service_->port()); }
  // A channel that got its ready.
  WsClient ready(const Json& who) {
    WsClient ws = channel();
    EXPECT_TRUE(ws.opened());
    EXPECT_TRUE(ws.helloReady(token(who)));
    return ws;
  }

  static Json task(const std::string& id, std::int64_t updatedAt, const std::string& workspace = "",
                   const Json& author = nullptr) {
    Json t = {{"id", id},           {"content", "任务"},       {"sub_account_id", workspace},
              {"created_at", 1000}, {"updated_at", updatedAt}, {"deleted_at", nullptr}};
    if (!author.is_null()) t["user_id"] = author["user_id"];
    return t;
  }
  Json push(const Json& who, const Json& tasks) {
    return ok(call("POST", "/sync/push", {{"tasks", tasks}}, token(who)));
  }

  static void expectNotice(WsClient& ws, const std::string& what) {
    EXPECT_EQ(ws.receive(kNotice), kChanged) << what;
  }
  static void expectQuiet(WsClient& ws, const std::string& what) {
    EXPECT_EQ(ws.receive(kQuiet), std::nullopt) << what;
  }

  Json alice_, aliceTablet_, bob_;
};

TEST_P(LiveApi, TheFirstMessageDecidesBetweenReadyAndWhichRefusal) {
  const std::string good = token(alice_);
  struct Case {
    std::string name;
    std::string hello;
    int code;  // 0: ready
  };
  const Case cases[] = {
      {"a live session", R"({"type":"hello","access_token":")" + good + "\"}", 0},
      {"no token", R"({"type":"hello"})", kCloseUnauthorized},
      {"an empty token", R"({"type":"hello","access_token":""})", kCloseUnauthorized},
      {"a garbage token", R"({"type":"hello","access_token":"garbage"})", kCloseUnauthorized},
      {"the refresh token",
       R"({"type":"hello","access_token":")" + alice_["refresh_token"].get<std::string>() + "\"}",
       kCloseUnauthorized},
      {"not JSON", "hello " + good, kCloseBadHello},
      {"an array", "[\"hello\"]", kCloseBadHello},
      {"another type", R"({"type":"hi","access_token":")" + good + "\"}", kCloseBadHello},
      {"no type", R"({"access_token":")" + good + "\"}", kCloseBadHello},
      {"a number for a token", R"({"type":"hello","access_token":5})", kCloseBadHello},
  };
  for (const Case& c : cases) {
    WsClient ws = channel();
    ASSERT_TRUE(ws.opened()) << c.name;
    ws.sendText(c.hello);
    if (c.code == 0) {
      EXPECT_EQ(ws.receive(kNotice), R"({"type":"ready"})") << c.name;
      // Anything said after the hello is ignored.
      ws.sendText("whatever");
      EXPECT_EQ(ws.receive(kQuiet), std::nullopt) << c.name;
      EXPECT_FALSE(ws.closed()) << c.name;
      continue;
    }
    EXPECT_TRUE(ws.waitClosed(kNotice)) << c.name;
    EXPECT_EQ(ws.closeCode(), c.code) << c.name;
    EXPECT_EQ(ws.closeReason(), c.code == kCloseBadHello ? "bad hello" : "unauthorized") << c.name;
  }

  // A message over 4 KB closes the channel whatever it holds.
  WsClient big = channel();
  big.sendText(R"({"type":"hello","access_token":")" + std::string(5000, 'x') + "\"}");
  EXPECT_TRUE(big.waitClosed(kNotice));
  EXPECT_EQ(big.closeCode(), 1009);
}

TEST_P(LiveApi, ExpiredTokensAndSignedOutDevicesAreRefused) {
  // The tablet is signed out from the first device.
  ok(call("DELETE", "/devices/" + aliceTablet_["device_id"].get<std::string>(), nullptr,
          token(alice_)));
  WsClient revoked = channel();
  revoked.hello(token(aliceTablet_));
  EXPECT_TRUE(revoked.waitClosed(kNotice));
  EXPECT_EQ(revoked.closeCode(), kCloseUnauthorized);

  clock_.advance(61min);  // the access token lives an hour
  WsClient expired = channel();
  expired.hello(token(alice_));
  EXPECT_TRUE(expired.waitClosed(kNotice));
  EXPECT_EQ(expired.closeCode(), kCloseUnauthorized);
}

TEST_P(LiveApi, APlainRequestIsAnsweredUpgradeRequired) {
  const HttpReply r = call("GET", "/sync/live");
  EXPECT_EQ(failure(r, 426, "upgrade_required"), "请通过 WebSocket 连接");
  // No other address opens a channel.
  EXPECT_FALSE(WsClient(service_->port(), "/api/v1/sync/pull").opened());
  EXPECT_FALSE(WsClient(service_->port(), "/api/v1/nothing").opened());
}

TEST_P(LiveApi, APushIsToldToTheAccountsOtherDevicesOnly) {
  WsClient pusher = ready(alice_);
  WsClient tablet = ready(aliceTablet_);
  WsClient stranger = ready(bob_);

  push(alice_, Json::array({task("t1", 2000)}));
  expectNotice(tablet, "the account's other device");
  expectQuiet(pusher, "the pushing device");
  expectQuiet(stranger, "another account");

  // A push that stored nothing (every record refused, or older than what is stored) is not a
  // change. The push after it is, and it is the only notice that arrives.
  const Json refused = push(alice_, Json::array({Json{{"id", ""}}, task("t1", 1500)}));
  EXPECT_EQ(refused["rejected"].size(), 1u);
  push(alice_, Json::array({task("t2", 2000)}));
  expectNotice(tablet, "the second push");
  expectQuiet(tablet, "the push that stored nothing");

  // A restore counts as a push: the tablet restores the first version of t1.
  push(alice_, Json::array({task("t1", 3000)}));
  expectNotice(tablet, "the edit");
  const Json items = ok(call("GET", "/history", nullptr, token(aliceTablet_)))["items"];
  ASSERT_EQ(items.size(), 1u);
  ok(call("POST", "/history/" + items[0]["id"].get<std::string>() + "/restore", nullptr,
          token(aliceTablet_)));
  expectNotice(pusher, "a restore by the tablet");
  expectQuiet(tablet, "the restoring device");
  expectQuiet(stranger, "another account");
}

TEST_P(LiveApi, MembersOfATouchedWorkspaceAreToldAndNoOneElse) {
  const Json carol =
      signUp("carol@example.com", "abcd1234", "cccccccc-0000-4000-8000-00000000000a");
  const std::string ws = ok(call("POST", "/sub-accounts", {{"name", "家"}, {"color", "#112233"}},
                                 token(alice_)))["sub_account"]["id"];
  ok(call("POST", "/shares", {{"workspace_id", ws}, {"email", "bob@example.com"}}, token(alice_)));
  const std::string share = ok(call("GET", "/shares", nullptr, token(bob_)))["joined"][0]["id"];
  ok(call("POST", "/shares/" + share + "/accept", nullptr, token(bob_)));

  WsClient member = ready(bob_);
  WsClient outsider = ready(carol);
  WsClient owner = ready(alice_);

  push(alice_, Json::array({task("shared", 2000, ws, alice_)}));
  expectNotice(member, "a task written into the workspace");
  expectQuiet(outsider, "an account outside the workspace");

  // The owner's own task is nothing to the member.
  push(alice_, Json::array({task("own", 2000)}));
  push(bob_, Json::array({task("mine", 2000)}));  // the member's own: the owner hears nothing
  expectQuiet(member, "the owner's private task, and the member's own push");
  expectQuiet(owner, "the member's private task");

  // A member's write into the workspace reaches the owner.
  push(bob_, Json::array({task("shared", 3000, ws, alice_)}));
  expectNotice(owner, "the member's edit of a workspace task");

  // Taken out of the workspace, the task is still news to the member (it must disappear).
  push(alice_, Json::array({task("shared", 4000, "", alice_)}));
  expectNotice(member, "a task leaving the workspace");
  expectQuiet(outsider, "an account outside the workspace");
}

TEST_P(LiveApi, StoppingTheServiceClosesOpenChannelsAsGoingAway) {
  WsClient waiting = channel();  // no hello yet
  WsClient open = ready(alice_);
  service_.reset();
  EXPECT_TRUE(open.waitClosed(kNotice));
  EXPECT_EQ(open.closeCode(), 1001);
  EXPECT_TRUE(waiting.waitClosed(kNotice));
  EXPECT_EQ(waiting.closeCode(), 1001);
}

// The channel's clocks made short, over the accounts of the running service: its own server
// answers GET /api/v1/sync/live with channels of these timings.
class LiveTimingApi : public LiveApi {
 protected:
  void openServer(LiveTimings timings) {
    channels_ = std::make_unique<LiveChannels>(service_->root().accounts(), service_->database(),
                                               clock_, registry_, timings);
    server_ = std::make_unique<HttpServer>(
        [this](const HttpRequest& r) {
          return r.path() == "/api/v1/sync/live" ? channels_->answer(r) : HttpResponse{404};
        },
        ServerLimits{64 * 1024, std::chrono::seconds(30), 2});
    port_ = server_->start("127.0.0.1", 0);
  }
  void TearDown() override {
    server_.reset();
    channels_.reset();
  }

  ChannelRegistry registry_;
  std::unique_ptr<LiveChannels> channels_;
  std::unique_ptr<HttpServer> server_;
  std::uint16_t port_ = 0;
};

TEST_P(LiveTimingApi, NoHelloInTimeIsABadHello) {
  LiveTimings timings;
  timings.helloTimeout = 150ms;
  openServer(timings);
  WsClient silent(port_);
  ASSERT_TRUE(silent.opened());
  EXPECT_TRUE(silent.waitClosed(kNotice));
  EXPECT_EQ(silent.closeCode(), kCloseBadHello);
  EXPECT_EQ(silent.closeReason(), "bad hello");
}

TEST_P(LiveTimingApi, AReadyChannelIsClosedWhenItsTokenExpiresOrItsDeviceIsSignedOut) {
  LiveTimings timings;
  timings.recheckInterval = 100ms;
  openServer(timings);
  WsClient expiring(port_);
  ASSERT_TRUE(expiring.helloReady(token(alice_)));
  WsClient revoked(port_);
  ASSERT_TRUE(revoked.helloReady(token(aliceTablet_)));
  WsClient other(port_);
  ASSERT_TRUE(other.helloReady(token(bob_)));
  EXPECT_EQ(registry_.size(), 3u);

  ok(call("DELETE", "/devices/" + aliceTablet_["device_id"].get<std::string>(), nullptr,
          token(alice_)));
  EXPECT_TRUE(revoked.waitClosed(kNotice));
  EXPECT_EQ(revoked.closeCode(), kCloseUnauthorized);
  EXPECT_FALSE(expiring.closed());

  clock_.advance(61min);
  EXPECT_TRUE(expiring.waitClosed(kNotice));
  EXPECT_EQ(expiring.closeCode(), kCloseUnauthorized);
  EXPECT_TRUE(other.waitClosed(kNotice));
  for (int i = 0; i < 100 && registry_.size() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(registry_.size(), 0u);
}

TEST_P(LiveTimingApi, APeerThatAnswersNoPingIsDropped) {
  LiveTimings timings;
  timings.pingInterval = 50ms;
  timings.peerTimeout = 300ms;
  openServer(timings);
  WsClient answering(port_);
  ASSERT_TRUE(answering.helloReady(token(alice_)));
  WsClient deaf(port_);
  ASSERT_TRUE(deaf.helloReady(token(bob_)));
  // The answering client reads (and so answers pings) the whole time; the deaf one does not.
  EXPECT_EQ(answering.receive(1s), std::nullopt);
  EXPECT_FALSE(answering.closed());
  EXPECT_TRUE(deaf.waitClosed(kNotice));
  EXPECT_EQ(deaf.closeCode(), 0);  // cut off without a close frame
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);
INSTANTIATE_TEST_SUITE_P(Backends, LiveTimingApi, ::testing::Values(TestBackend::Sqlite),
                         backendTestName);

// Two service processes over one PostgreSQL database: each tells its own channels of the pushes
// the other serves.
TEST(LiveAcrossInstances, AChannelOnOneInstanceIsToldOfAPushServedByTheOther) {
  ManualClock clock{1'700'000'000'000};
  AccountPolicy policy;
  policy.passwordCost = PasswordCost::minimal();
  Settings settings;
  settings.rateLimitScale = 100;
  RunningService first(TestBackend::Postgres, settings, {&clock, nullptr, nullptr, policy});
  settings.databaseUrl = first.root().settings().databaseUrl;
  RunningService second(TestBackend::Postgres, settings, {&clock, nullptr, nullptr, policy});

  const auto signUp = [&](RunningService& s, const std::string& email, const std::string& device) {
    HttpClient client = s.client();
    client.api("POST", "/auth/register",
               {{"email", email},
                {"password", "abcd1234"},
                {"captcha_id", solveCaptcha(client, s.database())}});
    const HttpReply r = client.api("POST", "/auth/verify-email",
                                   {{"email", email},
                                    {"code", latestMailedCode(s.outbox(), email)},
                                    {"device_id", device},
                                    {"device_name", "测试"},
                                    {"device_type", "web"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  const Json alice = signUp(first, "alice@example.com", "aaaaaaaa-0000-4000-8000-00000000000a");
  HttpClient onFirst = first.client();
  Json login = {{"email", "alice@example.com"},
                {"password", "abcd1234"},
                {"device_id", "aaaaaaaa-0000-4000-8000-00000000000b"},
                {"device_name", "平板"},
                {"device_type", "web"}};
  login["captcha_id"] = solveCaptcha(onFirst, first.database());
  const Json tablet = onFirst.api("POST", "/auth/login", login).json()["data"];
  ASSERT_TRUE(tablet.contains("access_token")) << tablet.dump();

  WsClient tabletOnSecond(second.port());
  ASSERT_TRUE(tabletOnSecond.helloReady(tablet["access_token"]));
  WsClient pusherOnSecond(second.port());
  ASSERT_TRUE(pusherOnSecond.helloReady(alice["access_token"]));
  WsClient tabletOnFirst(first.port());
  ASSERT_TRUE(tabletOnFirst.helloReady(tablet["access_token"]));

  const HttpReply pushed = onFirst.api(
      "POST", "/sync/push",
      {{"tasks", Json::array({{{"id", "t1"}, {"content", "跨实例"}, {"updated_at", 2000}}})}},
      alice["access_token"]);
  ASSERT_EQ(pushed.status, 200) << pushed.body;
  EXPECT_EQ(tabletOnSecond.receive(kNotice), kChanged);
  EXPECT_EQ(tabletOnFirst.receive(kNotice),
            kChanged);  // the serving instance hears it the same way
  EXPECT_EQ(pusherOnSecond.receive(kQuiet), std::nullopt);
}

}  // namespace
}  // namespace tessaly::service::testing
