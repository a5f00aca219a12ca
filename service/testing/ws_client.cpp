/*
 * Implements WsClient with Boost.Beast on a private io_context that runs only inside the client's
 * own calls. Each blocking call starts an async step, then pumps the context through runUntil
 * until a flag set by its handler rises or the time limit passes. A read outlives a timed-out
 * receive() through the reading and readDone flags, so the next call waits on that same read
 * instead of losing a message. A failed read marks the channel closed, after which the server's
 * close code and reason are read from the stream.
 */
#include "testing/ws_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace tessaly::service::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct WsClient::Impl {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  bool open = false;
  bool reading = false;   // a read is under way (it may outlast one receive())
  bool readDone = false;  // and it has completed
  beast::error_code readError;
  // Set by a failed read or by close(); every sending and receiving method stops once it is true.
  bool isClosed = false;

  // Runs the io_context until `done` or the time is up.
  template <typename Done>
  void runUntil(Done done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < until) {
      // run_one_until leaves the context stopped when it runs out of work, and a stopped context
      // returns at once unless restarted.
      io.restart();
      // Runs at most one handler, so done() is checked again after each one.
      io.run_one_until(until);
    }
  }

  void startRead() {
    // Only one async_read may be pending on the stream, so a read left over from a timed-out
    // receive() is reused.
    if (reading || isClosed) return;
    reading = true;
    readDone = false;
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      readDone = true;
      readError = ec;
    });
  }
};

WsClient::WsClient(std::uint16_t port, const std::string& path) : impl_(new Impl) {
  beast::error_code ec;
  auto& tcpLayer = beast::get_lowest_layer(impl_->ws);
  // The 10-second limit covers only the connect; expires_never afterwards keeps the timer from
  // cutting later reads.
  tcpLayer.expires_after(std::chrono::seconds(10));
  tcpLayer.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  // On failure open stays false, and every method then does nothing through the opened() check.
  if (ec) return;
  tcpLayer.expires_never();
  impl_->ws.handshake("127.0.0.1:" + std::to_string(port), path, ec);
  impl_->open = !ec;
}

WsClient::~WsClient() = default;
WsClient::WsClient(WsClient&&) noexcept = default;

bool WsClient::opened() const {
  return impl_ && impl_->open;
}

void WsClient::sendText(const std::string& text) {
  if (!opened() || impl_->isClosed) return;
  impl_->ws.text(true);
  bool done = false;
  impl_->ws.async_write(asio::buffer(text), [&](beast::error_code, std::size_t) { done = true; });
  impl_->runUntil([&] { return done; }, std::chrono::seconds(10));
}

void WsClient::hello(const std::string& accessToken) {
  sendText(R"({"type":"hello","access_token":")" + accessToken + "\"}");
}

bool WsClient::helloReady(const std::string& accessToken, std::chrono::milliseconds timeout) {
  hello(accessToken);
  const auto answer = receive(timeout);
  return answer && *answer == R"({"type":"ready"})";
}

std::optional<std::string> WsClient::receive(std::chrono::milliseconds timeout) {
  if (!opened() || impl_->isClosed) return std::nullopt;
  impl_->startRead();
  impl_->runUntil([&] { return impl_->readDone; }, timeout);
  // On timeout, reading stays true, so the next receive() keeps waiting on the same read.
  if (!impl_->readDone) return std::nullopt;
  impl_->reading = false;
  if (impl_->readError) {
    // A close frame from the server also ends the read with an error, so this marks the channel
    // closed.
    impl_->isClosed = true;
    return std::nullopt;
  }
  std::string message = beast::buffers_to_string(impl_->buffer.data());
  // Empties the buffer so the next read starts a new message.
  impl_->buffer.consume(impl_->buffer.size());
  return message;
}

bool WsClient::waitClosed(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (opened() && !impl_->isClosed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    receive(left);  // messages before the close are skipped
  }
  return closed();
}

bool WsClient::closed() const {
  return !opened() || impl_->isClosed;
}

int WsClient::closeCode() const {
  // reason() holds the close frame recorded when the read ended; before any close this returns 0.
  return impl_ && impl_->isClosed ? static_cast<int>(impl_->ws.reason().code) : 0;
}

std::string WsClient::closeReason() const {
  return impl_ && impl_->isClosed ? std::string(impl_->ws.reason().reason.c_str()) : std::string();
}

void WsClient::close() {
  if (!opened() || impl_->isClosed) return;
  bool done = false;
  impl_->ws.async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
  impl_->runUntil([&] { return done; }, std::chrono::seconds(5));
  // Marked closed even when the close handshake did not finish within 5 seconds.
  impl_->isClosed = true;
}

}  // namespace tessaly::service::testing
