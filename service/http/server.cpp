#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/envelope.h"
#include "shell/worker_pool.h"

namespace tessaly::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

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
      auto out = toBeast(std::move(answer), req.version(), req.keep_alive());
      stream.expires_after(limits.readTimeout);
      auto [wec, written] =
          co_await http::async_write(stream, out, asio::as_tuple(asio::use_awaitable));
      (void)written;
      if (wec || !out.keep_alive()) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    std::lock_guard lock(sessionsMutex);
    open.erase(streamPtr.get());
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
