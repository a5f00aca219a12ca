// WebSocket channels. An endpoint accepts a WebSocket upgrade by answering with a ChannelSession
// (HttpResponse::channel); the server then completes the handshake and keeps the socket open as a
// channel, one coroutine per channel like an HTTP connection, and calls the session on the
// channel's strand: never two calls at once for one channel. The server keeps the transport's
// rules (message size, the first message's deadline, pings, closing on shutdown); the session
// decides what messages mean.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tessaly::service {

// Close codes the server itself uses.
inline constexpr std::uint16_t kCloseGoingAway = 1001;
inline constexpr std::uint16_t kCloseTooBig = 1009;
inline constexpr std::uint16_t kCloseInternalError = 1011;

struct ChannelLimits {
  // A larger message from the peer closes the channel with 1009.
  std::size_t messageLimitBytes = 4096;
  // The session hears firstMessageLate() when the peer sends nothing this long after the open.
  std::chrono::milliseconds firstMessageTimeout{10'000};
  // A ping goes out this often; a peer the server hears nothing from (no pong, no message) for
  // peerTimeout is dropped.
  std::chrono::milliseconds pingInterval{25'000};
  std::chrono::milliseconds peerTimeout{60'000};
};

// One open channel as its session and anyone the session hands it to see it. Every member may
// be called from any thread and returns at once: the work is posted to the channel's strand.
class ChannelPeer {
 public:
  virtual ~ChannelPeer() = default;
  // Queues a text message. A message equal to one still waiting in the queue is not queued
  // again, so a slow peer's queue holds each distinct message at most once.
  virtual void send(std::string text) = 0;
  // Sends the close frame with this code and reason after the messages already queued; later
  // sends are dropped.
  virtual void close(std::uint16_t code, std::string reason) = 0;
  // The session hears recheck() after this delay (replacing an earlier request).
  virtual void recheckAfter(std::chrono::milliseconds delay) = 0;
};

// The endpoint's side of one channel. Called on the channel's strand, one call at a time.
class ChannelSession {
 public:
  virtual ~ChannelSession() = default;
  // The handshake is done; `peer` may be kept until closed().
  virtual void opened(std::shared_ptr<ChannelPeer> peer) = 0;
  // A message from the peer, text or binary, within the size limit.
  virtual void received(std::string_view message) = 0;
  // Nothing came within ChannelLimits::firstMessageTimeout of the open.
  virtual void firstMessageLate() = 0;
  // The time asked for with ChannelPeer::recheckAfter has come.
  virtual void recheck() {}
  // The channel is closed, whoever closed it; the last call.
  virtual void closed() = 0;
};

}  // namespace tessaly::service
