// A WebSocket client over loopback for tests and the benchmark: opens a channel, sends text and
// waits for messages with a time limit, and tells how the server closed the channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessaly::service::testing {

class WsClient {
 public:
  // Opens ws://127.0.0.1:port/path; opened() tells whether the handshake succeeded.
  explicit WsClient(std::uint16_t port, const std::string& path = "/api/v1/sync/live");
  ~WsClient();
  WsClient(WsClient&&) noexcept;
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  bool opened() const;
  void sendText(const std::string& text);
  // Sends the hello with this token.
  void hello(const std::string& accessToken);
  // hello(), then true when the answer is {"type":"ready"}.
  bool helloReady(const std::string& accessToken,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The next message, or nothing when none came within `timeout` or the channel is closed.
  std::optional<std::string> receive(std::chrono::milliseconds timeout);
  // Waits until the server closed the channel (true), or `timeout` passed.
  bool waitClosed(std::chrono::milliseconds timeout);
  bool closed() const;
  // The code and reason of the server's close frame; 0 when it sent none (or has not closed).
  int closeCode() const;
  std::string closeReason() const;
  // Closes from this side (1000).
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly::service::testing
