// The assistant over real HTTP on both backends: the rules engine, the monthly quota, the switch,
// a stand-in chat service (good, malformed, failing, too slow) and the weekly summary's figures
// drawn from the asking account's records only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "shell/log.h"
#include "testing/api_fixture.h"

namespace tessaly::service::testing {
namespace {

// Just enough of an OpenAI-compatible chat service on a loopback port: every POST gets the
// status and message text the test set last, after the delay it set.
class ChatStandIn {
 public:
  // Port 0 in the zeroed address lets the kernel choose a free loopback port; getsockname then
  // reads it back into addr, so port_ holds the real one. The socket listens before the serve
  // thread starts, so a connection made right after construction waits in the backlog of 8.
  ChatStandIn() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: stop_ ends serve's loop within one 50 ms poll, and joining thread_ first
  // means handlers_ can no longer grow while it is walked. Handlers also watch stop_ and cut a
  // long delay short.
  ~ChatStandIn() {
    stop_ = true;
    thread_.join();
    for (std::thread& t : handlers_) t.join();
    ::close(listener_);
  }
  // The prefix before the port is 17 characters long; AnUnreachableChatServiceGives502 relies on
  // this, as substr(17) leaves the port followed by "/v1", where stoi stops.
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  // The next answers: an HTTP status and a message text (sent as a chat completion), or with
  // `raw` the body as it is.
  void answer(int status, const std::string& content, std::chrono::milliseconds delay = {},
              bool raw = false) {
    // Handler threads copy status_, body_ and delay_ under the same mutex once a request has been
    // read, so a new answer applies to every request read after it. Without `raw` the text is
    // wrapped in choices[0].message.content, the path HttpChatClient::complete reads.
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ =
        raw ? content
            : Json{{"choices",
                    {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}
                  .dump();
    delay_ = delay;
  }
  // The head and body of the last request received.
  std::string lastRequest() {
    // A copy is returned under the lock because handler threads overwrite last_.
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  // The 50 ms poll timeout makes the loop recheck stop_ regularly, and accept runs only after
  // POLLIN, so it never blocks past destruction.
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // Each on its own thread, so a request that is kept waiting holds up no other.
      handlers_.emplace_back([this, fd] { handle(fd); });
    }
  }

  // Reads until the head and Content-Length bytes of body have arrived; need stays npos until the
  // blank line appears. Example: "\r\n\r\n" found at 100 with Content-Length 50 gives need = 100 +
  // 4 + 50 = 154. Without the header, length stays 0 and the head alone is awaited.
  void handle(int fd) {
    std::string got;
    char buf[8192];
    std::size_t need = std::string::npos;
    while (need == std::string::npos || got.size() < need) {
      pollfd q{fd, POLLIN, 0};
      // Two seconds of silence or a closed peer ends reading with whatever arrived; a reply is
      // still sent.
      if (::poll(&q, 1, 2000) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      const std::size_t end = got.find("\r\n\r\n");
      if (end != std::string::npos && need == std::string::npos) {
        std::size_t length = 0;
        const std::size_t at = got.find("Content-Length: ");
        // The header only counts when it lies before the head's end, so body text holding the same
        // words is ignored. The offset 16 skips the name, colon and space; stoul stops at the
        // "\r".
        if (at != std::string::npos && at < end) length = std::stoul(got.substr(at + 16));
        need = end + 4 + length;
      }
    }
    int status;
    std::string body;
    std::chrono::milliseconds delay;
    {
      // All four copied under one lock, so one request sees a single answer's status, body and
      // delay together.
      std::lock_guard lock(mutex_);
      last_ = got;
      status = status_;
      body = body_;
      delay = delay_;
    }
    // Sleeps in 20 ms steps while checking stop_, so the 3000 ms delay used below takes up to 150
    // steps and never holds the destructor for the whole wait.
    for (auto waited = std::chrono::milliseconds(0); waited < delay && !stop_;
         waited += std::chrono::milliseconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Connection: close with close(fd) after the send keeps one request per connection.
    // MSG_NOSIGNAL avoids SIGPIPE when the client has already hung up, as it does after its own
    // timeout.
    const std::string reply =
        "HTTP/1.1 " + std::to_string(status) +
        " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  // Until answer is called every request gets 200 with an empty body.
  int status_ = 200;
  std::string body_;
  std::chrono::milliseconds delay_{0};
  std::string last_;
  std::thread thread_;
  std::vector<std::thread> handlers_;  // only the serving thread touches it until the end
};

// The fixture's clock stands at 2023-11-14 22:13:20 UTC: Wednesday 2023-11-15 in China.
constexpr const char* kToday = "2023-11-15";

class AssistantApi : public ApiTest {
 protected:
  // Tests needing other settings call startWith again with their own.
  void SetUp() override { startWith(Settings{}); }

  void startWith(Settings settings) {
    settings.rateLimitScale = 100;  // one client address signs up every account here
    start(settings);
    // alice_ holds the sign-up answer; its access_token and refresh_token are read by token and
    // the refresh call below.
    alice_ = signUp("alice@example.com", "abcd1234", "aaaaaaaa-0000-4000-8000-000000000001");
  }

  static std::string token(const Json& who) { return who["access_token"]; }

  HttpReply parse(const Json& who, const Json& body) {
    return call("POST", "/ai/parse", body, token(who));
  }
  HttpReply summary(const Json& who) {
    return call("POST", "/ai/weekly-summary", Json::object(), token(who));
  }
  // Asserting that nothing is rejected means later figures rest on every pushed record having been
  // stored.
  void push(const Json& who, const Json& arrays) {
    const Json answer = ok(call("POST", "/sync/push", arrays, token(who)));
    EXPECT_EQ(answer["rejected"], Json::array()) << answer.dump();
  }

  Json alice_;
};

// With a quota of 2: the first parse leaves 1, refused bodies leave it at 1, the taskless sentence
// leaves 0, and the next parse or summary gets 429, so both routes draw on one quota.
TEST_P(AssistantApi, ParsesFromTheRulesAndSpendsTheMonthlyQuota) {
  Settings settings;
  settings.aiMonthlyQuota = 2;
  startWith(settings);
  // The surrounding ASCII spaces are trimmed; 明天 resolves to the day after kToday and 周五 to that
  // week's Friday, and the #工作 tag lands only on the task it follows.
  const Json first = ok(parse(alice_, {{"text", "  明天下午3点开会，周五之前交报告 #工作 "}}));
  EXPECT_EQ(first["tasks"], Json::parse(R"([
    {"content": "开会", "date": "2023-11-16", "time": "15:00", "priority": "", "tags": []},
    {"content": "交报告", "date": "2023-11-17", "time": "", "priority": "", "tags": ["工作"]}
  ])"));
  EXPECT_EQ(first["quota_remaining"], 1);

  // Refused bodies spend nothing.
  const struct {
    Json body;
    int status;
    const char* code;
  } refused[] = {
      {Json::object(), 400, "invalid_text"},
      {{{"text", " \u3000 "}}, 400, "invalid_text"},
      {{{"text", 12}}, 400, "invalid_field"},
      {{{"text", std::string(2001 * 3, 'a')}}, 400, "invalid_text"},
      {Json::array({"开会"}), 400, "invalid_body"},
  };
  // An ideographic space alone trims to empty; a number is the wrong type; 2001 × 3 = 6003
  // one-byte characters exceed the 2000 limit; a top-level array is no object.
  for (const auto& r : refused) failure(parse(alice_, r.body), r.status, r.code);
  // Without a token the answer is 401.
  failure(call("POST", "/ai/parse", {{"text", "开会"}}), 401, "unauthorized");

  // A sentence without tasks is an answer too, and spends its unit.
  const Json empty = ok(parse(alice_, {{"text", "明天"}}));
  EXPECT_EQ(empty["tasks"], Json::array());
  EXPECT_EQ(empty["quota_remaining"], 0);
  const std::string message = failure(parse(alice_, {{"text", "开会"}}), 429, "ai_quota_exhausted");
  EXPECT_EQ(message, "本月 AI 次数已用完（每月 2 次），下月再来吧");
  failure(summary(alice_), 429, "ai_quota_exhausted");

  // Each account has its own quota, and a new month brings it back.
  const Json bob = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  // Bob's first summary leaves him 2 − 1 = 1, whatever Alice has spent.
  EXPECT_EQ(ok(summary(bob))["quota_remaining"], 1);
  clock_.advance(std::chrono::hours(24 * 16));  // 2023-12-01 in China
  // alice_ is replaced by the refresh answer so later calls carry a fresh access token.
  alice_ = ok(call("POST", "/auth/refresh", {{"refresh_token", alice_["refresh_token"]}}));
  EXPECT_EQ(ok(parse(alice_, {{"text", "开会"}}))["quota_remaining"], 1);
  // Three rows: Alice's first month, Bob's, and Alice's new month.
  EXPECT_EQ(count("ai_usage"), 3);
}

// Even switched off, a missing token still gives 401, so the session check comes first; no quota
// is taken, hence no usage rows.
TEST_P(AssistantApi, SwitchedOffAnswers503AfterCheckingTheToken) {
  Settings settings;
  settings.aiEnabled = false;
  startWith(settings);
  failure(parse(alice_, {{"text", "开会"}}), 503, "ai_disabled");
  failure(summary(alice_), 503, "ai_disabled");
  failure(call("POST", "/ai/weekly-summary", Json::object()), 401, "unauthorized");
  EXPECT_EQ(count("ai_usage"), 0);
}

// The trailing slash in the URL checks that the client trims it, as the request line must read
// /v1/chat/completions. A timeout of 1 second lets the 3000 ms delay below fail fast.
TEST_P(AssistantApi, UsesAChatServiceAnswerOnlyWhenItHoldsUp) {
  ChatStandIn chat;
  Settings settings;
  settings.aiChatUrl = chat.baseUrl() + "/";
  settings.aiChatModel = "stand-in-1";
  settings.aiChatKey = "sk-never-shown";
  settings.aiTimeoutSeconds = 1;
  settings.aiMonthlyQuota = 20;
  std::mutex logMutex;
  std::string logged;
  // The sink is called from server threads, hence the mutex; the previous sink is restored at the
  // end.
  const LogSink previous = setLogSink([&](std::string_view line) {
    std::lock_guard lock(logMutex);
    logged += std::string(line) + "\n";
  });
  startWith(settings);
  const Json rules = Json::parse(R"([
    {"content": "开会", "date": "2023-11-16", "time": "15:00", "priority": "", "tags": []}])");

  // A good answer, wrapped in a fence as models like to, is used.
  chat.answer(200,
              "```json\n{\"tasks\": [{\"content\": \"和客户开会\", \"date\": \"2023-11-20\", "
              "\"time\": \"09:30\", \"priority\": \"high\", \"tags\": [\"工作\"]}]}\n```");
  Json data = ok(parse(alice_, {{"text", "明天下午3点开会"}}));
  EXPECT_EQ(data["tasks"], Json::parse(R"([{"content": "和客户开会", "date": "2023-11-20",
    "time": "09:30", "priority": "high", "tags": ["工作"]}])"));
  // 20 − 1 = 19.
  EXPECT_EQ(data["quota_remaining"], 19);
  const std::string sent = chat.lastRequest();
  EXPECT_NE(sent.find("POST /v1/chat/completions "), std::string::npos) << sent;
  EXPECT_NE(sent.find("Authorization: Bearer sk-never-shown"), std::string::npos);
  EXPECT_NE(sent.find("\"model\":\"stand-in-1\""), std::string::npos);
  EXPECT_NE(sent.find("明天下午3点开会"), std::string::npos);
  // The system prompt carries today's date key.
  EXPECT_NE(sent.find(kToday), std::string::npos);

  // Malformed or partial answers are never forwarded: the rules answer.
  const std::string badAnswers[] = {
      "好的，我来帮你安排！",
      R"({"tasks": [{"content": "开会", "date": "明天", "time": "", "priority": ""}]})",
      R"({"tasks": [{"content": "开会", "date": "2023-11-16", "time": "15:00", "priority": ""},
                    {"content": "交报告"}]})",
      R"({"tasks": "开会"})",
      R"({"answer": []})",
  };
  // Each bad answer still spends a unit: after these five and the raw one below, 19 − 6 = 13
  // remain.
  for (const std::string& bad : badAnswers) {
    SCOPED_TRACE(bad);
    chat.answer(200, bad);
    EXPECT_EQ(ok(parse(alice_, {{"text", "明天下午3点开会"}}))["tasks"], rules);
  }
  // An empty choices list makes complete return nothing, so the rules answer.
  chat.answer(200, R"({"id": "x", "choices": []})", {}, true);
  EXPECT_EQ(ok(parse(alice_, {{"text", "明天下午3点开会"}}))["tasks"], rules);

  // A summary without its three sections gives way to the rules' one; a complete one is used.
  chat.answer(200, "本周不错。");
  // The one-sentence answer spends a unit (12 left) and the rules' summary, starting with its
  // first heading and week line, is returned.
  EXPECT_NE(ok(summary(alice_))["summary"].get<std::string>().find("## 本周回顾\n- 本周（11月13日"),
            std::string::npos);
  const std::string written = "## 本周回顾\n- 很好\n## 亮点与风险\n- 无\n## 下周建议\n- 继续";
  chat.answer(200, written);
  data = ok(summary(alice_));
  EXPECT_EQ(data["summary"], written);
  // 12 − 1 = 11.
  EXPECT_EQ(data["quota_remaining"], 11);

  // A failing chat service gives 502 and the unit back.
  chat.answer(500, R"({"error": "overloaded"})", {}, true);
  // An HTTP 500 becomes ChatError, and the unit is given back.
  std::string message = failure(parse(alice_, {{"text", "开会"}}), 502, "ai_upstream_failed");
  EXPECT_EQ(message, "AI 服务暂时不可用，请稍后再试");
  chat.answer(200, "{}", std::chrono::milliseconds(3000));
  // The 3000 ms delay outlasts the 1 second timeout; finishing under 2800 ms shows the request was
  // cut off, not served.
  const auto started = std::chrono::steady_clock::now();
  failure(summary(alice_), 502, "ai_upstream_failed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2800));
  chat.answer(200, written);
  // 11 − 1 = 10: neither failing call kept its unit.
  EXPECT_EQ(ok(summary(alice_))["quota_remaining"], 10);

  {
    std::lock_guard lock(logMutex);
    // The client's ChatError text reaches the log, but the key never does.
    EXPECT_NE(logged.find("answered HTTP 500"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("sk-never-shown"), std::string::npos) << logged;
  }
  setLogSink(previous);
}

TEST_P(AssistantApi, AnUnreachableChatServiceGives502) {
  int closedPort;
  {
    ChatStandIn gone;
    closedPort = std::stoi(gone.baseUrl().substr(17));
  }
  Settings settings;
  settings.aiChatUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/v1";
  settings.aiChatModel = "m";
  startWith(settings);
  failure(parse(alice_, {{"text", "开会"}}), 502, "ai_upstream_failed");
  // The row exists but holds 0, since the failed request's unit went back.
  EXPECT_EQ(service_->database().run("SELECT used FROM ai_usage").first().integer(0), 0);
}

// Every record shares the same timestamps and is undeleted; only id, date, completion, workspace
// and priority vary.
Json task(const std::string& id, const std::string& date, bool completed,
          const std::string& workspace = "", const std::string& priority = "") {
  return {{"id", id},
          {"content", "任务 " + id},
          {"date", date},
          {"completed", completed},
          {"priority", priority},
          {"sub_account_id", workspace},
          {"created_at", 1000},
          {"updated_at", 1000},
          {"deleted_at", nullptr}};
}

// Bob shares his workspace with Alice, yet its tasks count only in Bob's week.
TEST_P(AssistantApi, WeeklySummaryCountsTheAccountsOwnRecordsOnly) {
  const Json bob = signUp("bob@example.com", "abcd1234", "bbbbbbbb-0000-4000-8000-000000000002");
  // Bob shares a workspace with Alice: its tasks are Bob's week, not Alice's.
  const std::string bobsWs =
      ok(call("POST", "/sub-accounts", {{"name", "家"}, {"color", "#0d9488"}},
              token(bob)))["sub_account"]["id"];
  ok(call("POST", "/shares", {{"workspace_id", bobsWs}, {"email", "alice@example.com"}},
          token(bob)));
  // The invitation appears in Alice's joined list and must be accepted before it takes effect.
  const std::string shareId = ok(call("GET", "/shares", nullptr, token(alice_)))["joined"][0]["id"];
  ok(call("POST", "/shares/" + shareId + "/accept", nullptr, token(alice_)));
  const std::string alicesWs =
      ok(call("POST", "/sub-accounts", {{"name", "工作"}, {"color", "#2563eb"}},
              token(alice_)))["sub_account"]["id"];

  push(alice_,
       {{"tasks", Json::array({task("a1", "2023-11-13", true), task("a2", "2023-11-14", false),
                               task("a3", "2023-11-15", false, alicesWs, "high"),
                               task("a4", "2023-11-22", false)})},
        {"habits", Json::array({{{"id", "h1"},
                                 {"name", "跑步"},
                                 {"schedule", "weekly"},
                                 {"weekly_target", 2},
                                 {"records", {{"2023-11-13", 1}, {"2023-11-15", 1}}},
                                 {"archived", false},
                                 {"created_at", 1000},
                                 {"updated_at", 1000},
                                 {"deleted_at", nullptr}}})},
        {"focus_sessions", Json::array({{{"id", "f1"},
                                         {"date", "2023-11-14"},
                                         {"sessions",
                                          {{{"s", 1}, {"m", 25}, {"t", nullptr}},
                                           {{"s", 2}, {"m", 50}, {"t", nullptr}}}},
                                         {"created_at", 1000},
                                         {"updated_at", 1000},
                                         {"deleted_at", nullptr}}})}});
  push(bob,
       {{"tasks", Json::array({task("b1", "2023-11-13", true), task("b2", "2023-11-14", true),
                               task("b3", "2023-11-15", true, bobsWs),
                               task("b4", "2023-11-16", false, bobsWs)})},
        {"focus_sessions", Json::array({{{"id", "f2"},
                                         {"date", "2023-11-15"},
                                         {"sessions", {{{"s", 9}, {"m", 120}, {"t", nullptr}}}},
                                         {"created_at", 1000},
                                         {"updated_at", 1000},
                                         {"deleted_at", nullptr}}})}});

  // Alice's week: a1, a2 and a3 fall in it (a4 lies next week), one done, 1/3 → 33%. The habit has
  // 2 check-ins against a target of 2, so it is reached; focus is 25 + 50 = 75 minutes. a2 is open
  // and dated before kToday (one overdue), a3 is the open high-priority task, and a4 is next
  // week's.
  const std::string alice = ok(summary(alice_))["summary"];
  EXPECT_EQ(alice.substr(0, alice.find("\n\n")),
            "## 本周回顾\n"
            "- 本周（11月13日–11月19日）安排了 3 项任务，已完成 1 项，完成率 33%。\n"
            "- 习惯：1 个习惯共打卡 2 次，1 个已达成本周目标。\n"
            "- 专注：2 次，共 1 小时 15 分钟。");
  EXPECT_NE(alice.find("- 风险：有 1 项过期任务尚未完成。"), std::string::npos) << alice;
  EXPECT_NE(alice.find("- 风险：还有 1 项高优先级任务未完成。"), std::string::npos) << alice;
  EXPECT_NE(alice.find("- 下周已安排 1 项任务"), std::string::npos) << alice;

  // Bob's week takes his own workspace's tasks: b1–b4, three done, 3/4 = 75%; 120 focus minutes
  // make 2 hours.
  const std::string bobs = ok(summary(bob))["summary"];
  EXPECT_NE(bobs.find("安排了 4 项任务，已完成 3 项，完成率 75%。"), std::string::npos) << bobs;
  EXPECT_NE(bobs.find("- 专注：1 次，共 2 小时。"), std::string::npos) << bobs;
}

// Every test runs once against each backend.
INSTANTIATE_TEST_SUITE_P(Backends, AssistantApi,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         backendTestName);

}  // namespace
}  // namespace tessaly::service::testing
