/*
 * Runs the server side of one live WebSocket per connection: LiveChannels::answer hands each
 * upgrade request a fresh LiveSession, which waits for the hello, authenticates its token and
 * registers the peer in the ChannelRegistry so change notices reach it. After "ready", the session
 * checks the same token again on a timer set by scheduleRecheck, and closes with a refusal once it
 * fails. closed and refuse both remove the registry entry, and done_ keeps later callbacks from
 * acting twice. All sessions share one ChannelLimits built in the constructor.
 */
#include "live/live_channel.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "accounts/secrets.h"
#include "api/envelope.h"

namespace tessaly::service {
namespace {

constexpr std::string_view kReadyMessage = R"({"type":"ready"})";

// One channel's session. Called on the channel's strand only (http/channel.h).
class LiveSession final : public ChannelSession {
 public:
  LiveSession(AccountService& accounts, Database& db, const Clock& clock, ChannelRegistry& registry,
              std::chrono::milliseconds recheckInterval)
      : accounts_(accounts),
        db_(db),
        clock_(clock),
        registry_(registry),
        recheckInterval_(recheckInterval) {}

  void opened(std::shared_ptr<ChannelPeer> peer) override { peer_ = std::move(peer); }

  void received(std::string_view message) override {
    // A registered handle means the hello already succeeded, and done_ means the channel is
    // refused or closed, so either way the message is dropped unanswered.
    if (done_ || handle_) return;  // after the hello the client has nothing to say
    // With exceptions off, unparseable text yields a discarded value that is not an object, so it
    // falls through to the bad-hello refusal below.
    const auto hello = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
    const auto type = hello.is_object() ? hello.find("type") : hello.end();
    if (!hello.is_object() || type == hello.end() || *type != "hello") return refuse(badHello());
    const auto token = hello.find("access_token");
    // A missing or null token becomes an empty string and is left to authenticate to reject; only
    // a present token of another JSON type is a malformed hello.
    if (token != hello.end() && !token->is_null() && !token->is_string()) return refuse(badHello());
    const std::string text =
        token == hello.end() || token->is_null() ? std::string() : token->get<std::string>();
    try {
      const auto session = accounts_.authenticate(text);
      if (!session) return refuse(unauthorized());
      token_ = text;
      // The peer is registered before "ready" is sent, so a change committed right after the
      // client sees "ready" is not missed.
      handle_ = registry_.add(session->userId, session->deviceId, peer_);
      peer_->send(std::string(kReadyMessage));
      scheduleRecheck();
    } catch (const std::exception&) {
      refuse({kCloseInternalError, "internal error"});
    }
  }

  void firstMessageLate() override {
    // Any hello that arrived either registered a handle or refused the channel, and refuse ignores
    // a second call, so this only acts when nothing was received in time.
    if (!handle_) refuse(badHello());
  }

  void recheck() override {
    if (done_) return;
    try {
      // The token kept from the hello is checked again, so a signed-out or revoked device loses
      // the channel even before its token expires.
      if (!accounts_.authenticate(token_)) return refuse(unauthorized());
      scheduleRecheck();
    } catch (const std::exception&) {
      // A database that does not answer now is asked again later; the token is not doubted.
      peer_->recheckAfter(std::chrono::seconds(30));
    }
  }

  void closed() override {
    done_ = true;
    if (handle_) registry_.remove(*handle_);
    handle_.reset();
    peer_.reset();
  }

 private:
  struct Refusal {
    std::uint16_t code;
    const char* reason;
  };
  static Refusal badHello() { return {kCloseBadHello, "bad hello"}; }
  static Refusal unauthorized() { return {kCloseUnauthorized, "unauthorized"}; }

  // Only the first refusal closes the peer. The registry entry is removed first, so no notice is
  // sent to a channel that is being closed.
  void refuse(const Refusal& why) {
    if (done_) return;
    done_ = true;
    if (handle_) registry_.remove(*handle_);
    handle_.reset();
    peer_->close(why.code, why.reason);
  }

  // The next check: when the token expires, or after recheckInterval if that is sooner.
  void scheduleRecheck() {
    std::chrono::milliseconds delay = recheckInterval_;
    const QueryResult r =
        db_.run("SELECT expires_at FROM auth_tokens WHERE token_hash = $1 AND kind = 'access'",
                {sha256Hex(token_)});
    if (!r.empty()) {
      // Example: with a 300000 ms interval and a token expiring in 90000 ms, the delay is 90000.
      // An already expired token gives a negative value that is clamped to 0, so the recheck runs
      // at once. With no matching row, the interval is used.
      const std::int64_t left = r.first().integer(0) - clock_.nowMs();
      delay = std::min(delay, std::chrono::milliseconds(std::max<std::int64_t>(left, 0)));
    }
    peer_->recheckAfter(delay);
  }

  AccountService& accounts_;
  Database& db_;
  const Clock& clock_;
  ChannelRegistry& registry_;
  const std::chrono::milliseconds recheckInterval_;
  std::shared_ptr<ChannelPeer> peer_;
  std::string token_;
  std::optional<ChannelRegistry::Handle> handle_;
  bool done_ = false;
};

}  // namespace

LiveChannels::LiveChannels(AccountService& accounts, Database& db, const Clock& clock,
                           ChannelRegistry& registry, LiveTimings timings)
    : accounts_(accounts), db_(db), clock_(clock), registry_(registry), timings_(timings) {
  // One limits object is built here and shared by every response, and so by every session. Client
  // messages beyond 4096 bytes are over the limit.
  auto limits = std::make_shared<ChannelLimits>();
  limits->messageLimitBytes = 4096;
  limits->firstMessageTimeout = timings_.helloTimeout;
  limits->pingInterval = timings_.pingInterval;
  limits->peerTimeout = timings_.peerTimeout;
  limits_ = std::move(limits);
}

HttpResponse LiveChannels::answer(const HttpRequest& request) const {
  if (!request.websocketUpgrade) {
    // A plain GET is answered 426 with an Upgrade header naming the protocol to switch to.
    HttpResponse r = jsonError(426, "upgrade_required", "请通过 WebSocket 连接");
    r.setHeader("Upgrade", "websocket");
    return r;
  }
  HttpResponse r;
  r.status = 101;
  // Each upgrade gets its own session, so session state is never shared between connections.
  r.channel =
      std::make_shared<LiveSession>(accounts_, db_, clock_, registry_, timings_.recheckInterval);
  r.channelLimits = limits_;
  return r;
}

}  // namespace tessaly::service
