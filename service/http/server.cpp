#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/envelope.h"
#include "shell/worker_pool.h"

namespace tessaly::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A peer gets this long to answer the close frame before its socket is cut.
constexpr std::chrono::seconds kCloseHandshakeTimeout{2};
// Distinct messages a channel holds for a peer that does not read; more closes the channel.
constexpr std::size_t kMaxQueuedMessages = 16;
constexpr std::uint16_t kCloseTryAgainLater = 1013;

// One open channel. The WebSocket and everything marked "strand" are touched only on the
// channel's strand; the rest is guarded by `mutex`, because sessions and notifiers send from any
// thread. Nothing large is kept while the channel is idle: no read or write buffer, one timer.
class Channel final : public ChannelPeer, public std::enable_shared_from_this<Channel> {
  std::shared_ptr<beast::tcp_stream> tcp_;  // first: `ws` is a view of it

 public:
  using Clock = std::chrono::steady_clock;

  Channel(std::shared_ptr<beast::tcp_stream> tcp, std::shared_ptr<ChannelSession> session,
          const ChannelLimits& limits)
      : tcp_(std::move(tcp)),
        ws(*tcp_),
        timer_(tcp_->get_executor()),
        session_(std::move(session)),
        limits_(limits) {}

  websocket::stream<beast::tcp_stream&> ws;

  void send(std::string text) override {
    std::lock_guard lock(mutex_);
    if (closeRequested_) return;
    for (const std::string& queued : queue_)
      if (queued == text) return;
    if (queue_.size() >= kMaxQueuedMessages) {
      queue_.clear();
      requestCloseLocked(kCloseTryAgainLater, "too slow");
      return;
    }
    queue_.push_back(std::move(text));
    scheduleLocked();
  }

  void close(std::uint16_t code, std::string reason) override {
    std::lock_guard lock(mutex_);
    requestCloseLocked(code, std::move(reason));
  }

  void recheckAfter(std::chrono::milliseconds delay) override {
    asio::post(ws.get_executor(), [self = shared_from_this(), delay] {
      self->recheckAt_ = Clock::now() + delay;
      self->armTimer();
    });
  }

  // Strand: the channel's life after the handshake. Returns when the channel is closed.
  asio::awaitable<void> run() {
    const auto now = Clock::now();
    lastHeard_ = now;
    firstMessageAt_ = now + limits_.firstMessageTimeout;
    nextPingAt_ = now + limits_.pingInterval;
    ws.control_callback(
        [this](websocket::frame_type, std::string_view) { lastHeard_ = Clock::now(); });
    session_->opened(shared_from_this());
    started_ = true;
    flush();  // what was sent or closed before the handshake completed
    armTimer();
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, bytes] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
      (void)bytes;
      if (ec) break;
      lastHeard_ = Clock::now();
      if (firstMessageAt_) {
        firstMessageAt_.reset();
        armTimer();
      }
      const auto data = buffer.cdata();
      session_->received(std::string_view(static_cast<const char*>(data.data()), data.size()));
      buffer.consume(buffer.size());
      buffer.shrink_to_fit();
    }
    finished_ = true;
    ws.control_callback();
    timer_.cancel();
    {
      std::lock_guard lock(mutex_);
      closeRequested_ = true;
      queue_.clear();
    }
    session_->closed();
    // The session may hold this channel (as its peer) and the channel the session: the cycle
    // ends here.
    session_.reset();
    beast::error_code ignored;
    tcp_->socket().shutdown(tcp::socket::shutdown_both, ignored);
    tcp_->socket().close(ignored);
  }

 private:
  void requestCloseLocked(std::uint16_t code, std::string reason) {
    if (closeRequested_) return;
    closeRequested_ = true;
    websocket::close_reason why;
    why.code = code;
    reason.resize(std::min(reason.size(), why.reason.max_size()));
    why.reason.assign(reason.data(), reason.size());
    closeReason_ = why;
    scheduleLocked();
  }

  void scheduleLocked() {
    if (writing_ || flushPosted_) return;
    flushPosted_ = true;
    asio::post(ws.get_executor(), [self = shared_from_this()] { self->flush(); });
  }

  // Strand: writes the next queued message, then the close frame once the queue is empty.
  void flush() {
    std::optional<websocket::close_reason> closeNow;
    {
      std::lock_guard lock(mutex_);
      flushPosted_ = false;
      if (!started_ || writing_ || finished_) return;
      if (!queue_.empty()) {
        inFlight_ = std::move(queue_.front());
        queue_.erase(queue_.begin());
        writing_ = true;
      } else if (closeReason_ && !closeSent_) {
        closeSent_ = true;
        closeNow = closeReason_;
      } else {
        return;
      }
    }
    if (closeNow) {
      ws.async_close(*closeNow, [self = shared_from_this()](beast::error_code) {});
      return;
    }
    ws.text(true);
    ws.async_write(asio::buffer(inFlight_),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     std::string().swap(self->inFlight_);
                     {
                       std::lock_guard lock(self->mutex_);
                       self->writing_ = false;
                       if (ec) {
                         self->queue_.clear();
                         return;
                       }
                     }
                     self->flush();
                   });
  }

  // Strand: one timer serves the first message's deadline, the pings, the peer's silence and the
  // session's rechecks.
  void armTimer() {
    if (finished_) return;
    auto due = std::min(nextPingAt_, lastHeard_ + limits_.peerTimeout);
    if (firstMessageAt_) due = std::min(due, *firstMessageAt_);
    if (recheckAt_) due = std::min(due, *recheckAt_);
    timer_.expires_at(due);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->onTimer();
    });
  }

  void onTimer() {
    if (finished_) return;
    const auto now = Clock::now();
    if (now - lastHeard_ >= limits_.peerTimeout) {
      // Silent for too long: no close handshake with a peer that does not answer.
      beast::error_code ignored;
      tcp_->socket().close(ignored);
      return;
    }
    if (firstMessageAt_ && now >= *firstMessageAt_) {
      firstMessageAt_.reset();
      session_->firstMessageLate();
    }
    if (recheckAt_ && now >= *recheckAt_) {
      recheckAt_.reset();
      session_->recheck();
    }
    if (now >= nextPingAt_) {
      nextPingAt_ = now + limits_.pingInterval;
      if (!pinging_) {
        pinging_ = true;
        ws.async_ping({},
                      [self = shared_from_this()](beast::error_code) { self->pinging_ = false; });
      }
    }
    armTimer();
  }

  asio::steady_timer timer_;
  std::shared_ptr<ChannelSession> session_;
  const ChannelLimits limits_;

  // Strand.
  std::string inFlight_;
  Clock::time_point lastHeard_{};
  Clock::time_point nextPingAt_{};
  std::optional<Clock::time_point> firstMessageAt_;
  std::optional<Clock::time_point> recheckAt_;
  bool pinging_ = false;
  bool started_ = false;

  // Guards the queue and the close state below (`finished_` is only written on the strand).
  std::mutex mutex_;
  std::vector<std::string> queue_;
  bool writing_ = false;
  bool flushPosted_ = false;
  bool closeRequested_ = false;
  bool closeSent_ = false;
  bool finished_ = false;
  std::optional<websocket::close_reason> closeReason_;
};

}  // namespace

struct HttpServer::Impl {
  RequestHandler handler;
  ServerLimits limits;
  SlowRequests slow;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;

  // Guards `open` (the live sessions' streams) and `stopped`. A stream is only touched on its own
  // strand, so stop() posts each close there rather than closing it from its own thread.
  std::mutex sessionsMutex;
  std::map<const void*, std::weak_ptr<beast::tcp_stream>> open;
  bool stopped = false;
  // Also under `sessionsMutex`: the open channels, closed with 1001 by stop().
  std::map<const void*, std::weak_ptr<Channel>> channels;

  static HttpRequest toRequest(const http::request<http::string_body>& req,
                               const std::string& remoteAddress) {
    HttpRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    for (const auto& field : req) {
      std::string name(field.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = std::string(field.value());
    }
    r.body = req.body();
    r.remoteAddress = remoteAddress;
    r.websocketUpgrade = websocket::is_upgrade(req);
    return r;
  }

  static http::response<http::string_body> toBeast(HttpResponse resp, unsigned version,
                                                   bool keepAlive) {
    http::response<http::string_body> out{static_cast<http::status>(resp.status), version};
    out.set(http::field::server, "tessaly-server");
    for (const auto& [name, value] : resp.headers) out.set(name, value);
    out.body() = std::move(resp.body);  // a pull answer can be megabytes
    out.keep_alive(keepAlive);
    out.prepare_payload();
    return out;
  }

  // Computes the handler's answer on the worker pool and completes on the executor of the
  // completion (the connection's strand). A request the pool drops because it is stopping gets
  // 503, which goes nowhere: the connection is being closed.
  template <typename Token>
  auto answerOnPool(HttpRequest request, Token&& token) {
    return asio::async_initiate<Token, void(HttpResponse)>(
        [this](auto completion, HttpRequest req) {
          auto work = asio::make_work_guard(asio::get_associated_executor(completion));
          auto resume = std::make_shared<decltype(completion)>(std::move(completion));
          slow.pool->submit([this, resume, work, req = std::move(req)](bool run) mutable {
            HttpResponse answer;
            try {
              answer =
                  run ? handler(req) : jsonError(503, "unavailable", "服务正在停止，请稍后重试");
            } catch (...) {
              answer = internalError();
            }
            asio::post(work.get_executor(), [resume, answer = std::move(answer)]() mutable {
              (*resume)(std::move(answer));
            });
            work.reset();
          });
        },
        token, std::move(request));
  }

  asio::awaitable<void> session(tcp::socket socket) {
    auto streamPtr = std::make_shared<beast::tcp_stream>(std::move(socket));
    beast::tcp_stream& stream = *streamPtr;
    {
      std::lock_guard lock(sessionsMutex);
      if (stopped) co_return;
      open.emplace(streamPtr.get(), streamPtr);
    }
    // The peer is looked up once per connection, not once per request.
    std::string remoteAddress;
    {
      beast::error_code ec;
      const auto remote = stream.socket().remote_endpoint(ec);
      if (!ec) remoteAddress = remote.address().to_string();
      // Each answer is written whole at once; the tail of a large one must not wait for the
      // peer's delayed acknowledgement.
      stream.socket().set_option(tcp::no_delay(true), ec);
    }
    beast::flat_buffer buffer;
    std::optional<HttpResponse> upgrade;
    http::request<http::string_body> upgradeRequest;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(limits.bodyLimitBytes);
      parser.header_limit(64 * 1024);
      stream.expires_after(limits.readTimeout);
      auto [ec, bytes] =
          co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
      (void)bytes;
      if (ec == http::error::body_limit) {
        // The rest of the body is never read, so the connection cannot be reused.
        auto out = toBeast(payloadTooLarge(), parser.get().version(), false);
        stream.expires_after(limits.readTimeout);
        co_await http::async_write(stream, out, asio::as_tuple(asio::use_awaitable));
        break;
      }
      if (ec) break;  // end of stream, timeout, malformed request, or closed by stop()
      const auto& req = parser.get();
      HttpRequest request = toRequest(req, remoteAddress);
      HttpResponse answer;
      if (slow.pool && slow.isSlow && slow.isSlow(request)) {
        answer = co_await answerOnPool(std::move(request), asio::use_awaitable);
      } else {
        answer = handler(request);
      }
      if (answer.channel && request.websocketUpgrade) {
        upgrade = std::move(answer);
        upgradeRequest = parser.release();
        break;
      }
      auto out = toBeast(std::move(answer), req.version(), req.keep_alive());
      stream.expires_after(limits.readTimeout);
      auto [wec, written] =
          co_await http::async_write(stream, out, asio::as_tuple(asio::use_awaitable));
      (void)written;
      if (wec || !out.keep_alive()) break;
    }
    if (upgrade) {
      // The channel runs in a coroutine of its own, so nothing of this one (the request parser,
      // the read buffer) stays in memory for as long as the channel is open.
      asio::co_spawn(stream.get_executor(),
                     channel(streamPtr, std::move(*upgrade), std::move(upgradeRequest)),
                     asio::detached);
      co_return;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    std::lock_guard lock(sessionsMutex);
    open.erase(streamPtr.get());
  }

  asio::awaitable<void> channel(std::shared_ptr<beast::tcp_stream> stream, HttpResponse answer,
                                http::request<http::string_body> request) {
    const ChannelLimits channelLimits =
        answer.channelLimits ? *answer.channelLimits : ChannelLimits{};
    auto ch = std::make_shared<Channel>(stream, std::move(answer.channel), channelLimits);
    {
      std::lock_guard lock(sessionsMutex);
      open.erase(stream.get());
      channels.emplace(ch.get(), ch);
      // stop() has already gone through the channels: close this one itself.
      if (stopped) ch->close(kCloseGoingAway, "going away");
    }
    stream->expires_never();  // the WebSocket keeps its own time from here on
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = kCloseHandshakeTimeout;
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ch->ws.set_option(timeout);
    ch->ws.read_message_max(channelLimits.messageLimitBytes);
    ch->ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(http::field::server, "tessaly-server"); }));
    auto [ec] = co_await ch->ws.async_accept(request, asio::as_tuple(asio::use_awaitable));
    request = {};
    if (!ec) co_await ch->run();
    std::lock_guard lock(sessionsMutex);
    channels.erase(ch.get());
  }

  asio::awaitable<void> listen() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io),
                                                         asio::as_tuple(asio::use_awaitable));
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) continue;  // a failed accept (e.g. out of descriptors) must not end the server
      auto executor = socket.get_executor();
      asio::co_spawn(executor, session(std::move(socket)), asio::detached);
    }
  }
};

HttpServer::HttpServer(RequestHandler handler, ServerLimits limits, SlowRequests slow)
    : impl_(new Impl) {
  impl_->handler = std::move(handler);
  impl_->limits = limits;
  impl_->slow = std::move(slow);
}

HttpServer::~HttpServer() {
  stop();
}

std::uint16_t HttpServer::start(const std::string& host, std::uint16_t port) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) throw std::runtime_error("invalid listen address " + host);
  const tcp::endpoint endpoint(address, port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                             ec.message());
  const std::uint16_t bound = acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->listen(), asio::detached);
  int n = impl_->limits.threads > 0 ? impl_->limits.threads
                                    : static_cast<int>(std::thread::hardware_concurrency());
  n = std::max(n, 2);
  for (int i = 0; i < n; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
  return bound;
}

void HttpServer::runUntilSignal() {
  asio::io_context signals_io;
  asio::signal_set signals(signals_io, SIGINT, SIGTERM);
  signals.async_wait([](const beast::error_code&, int) {});
  signals_io.run();
  stop();
}

void HttpServer::stop() {
  if (!impl_) return;
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    std::lock_guard lock(impl->sessionsMutex);
    impl->stopped = true;
    for (const auto& [key, weak] : impl->open) {
      if (auto stream = weak.lock()) {
        asio::post(stream->get_executor(), [stream] {
          beast::error_code ignored;
          stream->socket().close(ignored);
        });
      }
    }
    for (const auto& [key, weak] : impl->channels) {
      if (auto ch = weak.lock()) ch->close(kCloseGoingAway, "going away");
    }
  });
  // Requests waiting on the pool hold their connections' work: the pool must hand them back
  // (dropped, or failed when their mail is abandoned) before the threads can finish.
  if (impl_->slow.pool) impl_->slow.pool->stop();
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
}

}  // namespace tessaly::service
