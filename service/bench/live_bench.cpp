// The live channel's figures:
//   (a) the time from a push's answer on device A to the end of device B's pull after its notice,
//       p50 and p99 over N edits, on one instance over SQLite and across two instances over one
//       PostgreSQL database (A served by one, B by the other);
//   (b) the resident memory one idle authenticated channel costs the service: tessaly-server runs
//       as a process of its own, this program opens the channels over loopback, and the
//       difference of the server's RSS is divided by their number.
// Only prints figures; it asserts nothing about speed.
//
//   live_bench [--edits N] [--channels N] [--only latency|memory]
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/pg_cluster.h"
#include "testing/test_service.h"
#include "testing/ws_client.h"

namespace tessaly::test_paths {
// Path of the server executable that `runMemory` starts with `execl`.
extern const char* const kServerProgram;
}

using namespace tessaly::service;
using namespace tessaly::service::testing;
using Steady = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

namespace {

// An empty `only` runs both the latency and the memory part.
struct Options {
  int edits = 200;
  int channels = 2000;
  std::string only;
};

// Registers with a solved captcha, then verifies with the code read from the outbox and names the
// device. Returns the verification's `data` object, which holds the tokens. Only the
// verification's status is checked.
Json signUp(HttpClient& client, Database& db, const std::filesystem::path& outbox,
            const std::string& email, const std::string& device) {
  client.api(
      "POST", "/auth/register",
      {{"email", email}, {"password", "abcd1234"}, {"captcha_id", solveCaptcha(client, db)}});
  const HttpReply r = client.api("POST", "/auth/verify-email",
                                 {{"email", email},
                                  {"code", latestMailedCode(outbox, email)},
                                  {"device_id", device},
                                  {"device_name", "测试"},
                                  {"device_type", "web"}});
  if (r.status != 200) throw std::runtime_error("sign-up failed: " + r.body);
  return r.json()["data"];
}

// Signs the same account in as a second device, through whichever service `client` talks to.
Json logIn(HttpClient& client, Database& db, const std::string& email, const std::string& device) {
  const HttpReply r = client.api("POST", "/auth/login",
                                 {{"email", email},
                                  {"password", "abcd1234"},
                                  {"captcha_id", solveCaptcha(client, db)},
                                  {"device_id", device},
                                  {"device_name", "平板"},
                                  {"device_type", "web"}});
  if (r.status != 200) throw std::runtime_error("sign-in failed: " + r.body);
  return r.json()["data"];
}

// Nearest rank with rounding. For 200 values, p = 0.99 gives 0.99 × 199 + 0.5 = 197.51, so index
// 197; p = 0.5 gives index 100. `v` must not be empty, and the caller throws before that can
// happen.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// A edits a task on `pushTo`; B, with its channel on `pullFrom`, pulls once told.
void latency(const std::string& label, RunningService& pushTo, RunningService& pullFrom,
             int edits) {
  // Device A pushes to `pushTo`, while device B signs in and opens its channel on `pullFrom`. With
  // two instances, a notice must therefore cross from one instance to the other through the shared
  // database.
  HttpClient a = pushTo.client();
  const Json alice = signUp(a, pushTo.database(), pushTo.outbox(), "alice@example.com",
                            "aaaaaaaa-0000-4000-8000-00000000000a");
  HttpClient b = pullFrom.client();
  const Json tablet =
      logIn(b, pullFrom.database(), "alice@example.com", "aaaaaaaa-0000-4000-8000-00000000000b");
  WsClient channel(pullFrom.port());
  // Edits start only after the channel has confirmed the hello.
  if (!channel.helloReady(tablet["access_token"]))
    throw std::runtime_error("the channel did not get ready");
  // Each pull asks from the previous pull's `server_time`, so it returns only the latest edit.
  std::int64_t since = 0;
  std::vector<double> ms;
  int missed = 0;
  // `updated_at` is `base + i + 1`, rising with every edit, so each push is newer than the stored
  // task and replaces it.
  const std::int64_t base = 1'700'000'000'000;
  for (int i = 0; i < edits; ++i) {
    const Json task = {
        {"id", "t1"}, {"content", "编辑 " + std::to_string(i)}, {"updated_at", base + i + 1}};
    const HttpReply pushed =
        a.api("POST", "/sync/push", {{"tasks", Json::array({task})}}, alice["access_token"]);
    // Taken after the push has been answered, so the figure covers the notice and B's pull, not
    // the push itself.
    const auto acknowledged = Steady::now();
    if (pushed.status != 200) throw std::runtime_error("push failed: " + pushed.body);
    // With no notice within 5 s, the edit counts as missed and no pull is made; `since` stays
    // where it was.
    if (!channel.receive(std::chrono::seconds(5))) {
      ++missed;
      continue;
    }
    const HttpReply pulled =
        b.api("POST", "/sync/pull", {{"since", since}}, tablet["access_token"]);
    const auto done = Steady::now();
    const Json data = pulled.json()["data"];
    since = data["server_time"];
    if (data["tasks"].empty()) ++missed;  // told before the change was readable: never expected
    // Milliseconds from A's acknowledged push to the end of B's pull.
    ms.push_back(std::chrono::duration<double, std::milli>(done - acknowledged).count());
  }
  if (ms.empty()) throw std::runtime_error("no notice arrived");
  std::printf("%-34s p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu edits, %d missed)\n",
              label.c_str(), percentile(ms, 0.5), percentile(ms, 0.99),
              *std::max_element(ms.begin(), ms.end()), ms.size(), missed);
}

void runLatency(const Options& o) {
  AccountPolicy policy;
  policy.passwordCost = PasswordCost::minimal();
  Settings settings;
  settings.rateLimitScale = 100;
  {
    // The SQLite service is scoped so that it is torn down before the PostgreSQL instances start.
    RunningService one(TestBackend::Sqlite, settings, {nullptr, nullptr, nullptr, policy});
    latency("sqlite, one instance", one, one, o.edits);
  }
  RunningService first(TestBackend::Postgres, settings, {nullptr, nullptr, nullptr, policy});
  // The second instance is given the first one's database URL, so both serve one database.
  settings.databaseUrl = first.root().settings().databaseUrl;
  RunningService second(TestBackend::Postgres, settings, {nullptr, nullptr, nullptr, policy});
  latency("postgresql, A on 1 and B on 2", first, second, o.edits);
}

// Resident size in KB from `/proc/<pid>/status`, or -1 when there is no VmRSS line.
long rssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Binding to port 0 lets the kernel choose a free loopback port. The port is read back and the
// socket closed, so the server can bind it.
std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// One idle channel of the bench's side: connects, says hello, waits for ready, then keeps a read
// pending so that it answers pings.
asio::awaitable<void> idleChannel(std::uint16_t port, std::string hello, int* ready, int* failed) {
  // Each coroutine owns its stream and buffer; `ready` and `failed` are plain ints because all
  // coroutines run on the one thread that drives `io`.
  websocket::stream<beast::tcp_stream> ws(co_await asio::this_coro::executor);
  beast::flat_buffer buffer;
  auto [ec] = co_await beast::get_lowest_layer(ws).async_connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
      asio::as_tuple(asio::use_awaitable));
  if (!ec)
    std::tie(ec) = co_await ws.async_handshake("127.0.0.1", "/api/v1/sync/live",
                                               asio::as_tuple(asio::use_awaitable));
  if (!ec)
    std::tie(ec, std::ignore) =
        co_await ws.async_write(asio::buffer(hello), asio::as_tuple(asio::use_awaitable));
  if (!ec)
    std::tie(ec, std::ignore) = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
  // A connection error, or any first message other than exactly the ready text, counts the channel
  // as failed.
  if (ec || beast::buffers_to_string(buffer.data()) != R"({"type":"ready"})") {
    ++*failed;
    co_return;
  }
  ++*ready;
  buffer.consume(buffer.size());
  // This read stays pending, so Beast answers the server's pings. It ends only when the connection
  // closes, and its result is ignored.
  co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
}

void runMemory(const Options& o) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Two descriptors per channel plus 1000 of room, capped at the hard limit. It is set before the
  // fork, so the server process inherits it.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(o.channels) * 2 + 1000);
  setrlimit(RLIMIT_NOFILE, &files);

  TempDir dir;
  const std::uint16_t port = freePort();
  const std::string data = (dir.path() / "data").string();
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  const pid_t server = ::fork();
  // In the child, `exec` replaces the process. If it fails, `_Exit(127)` leaves without running
  // the parent's destructors or atexit handlers.
  if (server == 0) {
    ::execl(tessaly::test_paths::kServerProgram, "tessaly-server", "--listen", listen.c_str(),
            "--data", data.c_str(), "--rate-limit-scale", "100", "--threads", "2",
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  HttpClient client(port);
  // Polls up to 200 times, 50 ms apart (about 10 s), until the server answers.
  for (int i = 0; i < 200 && client.request("GET", "/api/v1/settings/public").status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Opens the server's own SQLite file, which `solveCaptcha` reads for the sign-up.
  auto db = Database::open("sqlite:" + data + "/tessaly.db", 2);
  const Json alice = signUp(client, *db, dir.path() / "data" / "outbox", "alice@example.com",
                            "aaaaaaaa-0000-4000-8000-00000000000a");
  const std::string hello =
      R"({"type":"hello","access_token":")" + alice["access_token"].get<std::string>() + "\"}";
  // Lets the server settle after sign-up before taking the baseline RSS.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long before = rssKb(server);

  asio::io_context io;
  int ready = 0, failed = 0;
  // Every channel is spawned on the one `io_context`, and nothing runs until `run_for` below.
  for (int i = 0; i < o.channels; ++i)
    asio::co_spawn(io, idleChannel(port, hello, &ready, &failed), asio::detached);
  const auto start = Steady::now();
  // Drives the channels until each is either ready or failed, or 60 s have passed.
  while (ready + failed < o.channels && Steady::now() - start < std::chrono::seconds(60))
    io.run_for(std::chrono::milliseconds(100));
  // Idle for a while, so that what the opening took and gave back is settled.
  io.run_for(std::chrono::seconds(3));
  const long after = rssKb(server);
  std::printf("idle channels: %d ready, %d failed; server RSS %ld KB before, %ld KB after\n", ready,
              failed, before, after);
  // Per channel, (after − before) / ready: 40,000 KB over 2,000 ready channels prints 20.0 KB.
  if (ready > 0)
    std::printf("resident memory per idle channel: %.1f KB\n",
                static_cast<double>(after - before) / ready);
  ::kill(server, SIGTERM);
  // The channels close as the server goes: running the client side lets them finish.
  io.run_for(std::chrono::seconds(3));
  // `waitpid` reaps the server so it does not remain as a zombie.
  int status = 0;
  ::waitpid(server, &status, 0);
}

}  // namespace

// Flags come in pairs, so a lone trailing flag is ignored. Counts below 1 become 1, an unknown
// flag prints the usage and exits with 2, and an exception from either part exits with 1.
int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--edits")
      o.edits = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--channels")
      o.channels = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--only")
      o.only = argv[i + 1];
    else {
      std::cerr << "usage: live_bench [--edits N] [--channels N] [--only latency|memory]\n";
      return 2;
    }
  }
  try {
    if (o.only.empty() || o.only == "latency") runLatency(o);
    if (o.only.empty() || o.only == "memory") runMemory(o);
  } catch (const std::exception& e) {
    std::cerr << "live_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
