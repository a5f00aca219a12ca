// The live channel at GET /api/v1/sync/live: a WebSocket over which the service tells a signed-in
// device "something changed for you, pull" right after a change it may read commits.
//
// The client's first message is {"type":"hello","access_token":"…"}; the service answers
// {"type":"ready"} for a live session's access token, and from then on sends only
// {"type":"changed"}. It closes with 4401 ("unauthorized") for a token that is missing, unknown
// or expired, or of a signed-out or revoked device (also later: the session is checked again
// when the token expires, and every recheckInterval), and with 4400 ("bad hello") for a first
// message of another shape or none within the hello timeout. Later messages are ignored.
#pragma once

#include <chrono>
#include <memory>

#include "accounts/account_service.h"
#include "http/channel.h"
#include "http/message.h"
#include "live/channel_registry.h"
#include "shell/clock.h"
#include "store/database.h"

namespace tessaly::service {

inline constexpr std::uint16_t kCloseUnauthorized = 4401;
inline constexpr std::uint16_t kCloseBadHello = 4400;

struct LiveTimings {
  std::chrono::milliseconds helloTimeout{10'000};
  // A ready channel's session is checked again at least this often, so a revoked device is cut
  // off before its token would have expired.
  std::chrono::milliseconds recheckInterval{5 * 60'000};
  std::chrono::milliseconds pingInterval{25'000};
  std::chrono::milliseconds peerTimeout{60'000};
};

class LiveChannels {
 public:
  LiveChannels(AccountService& accounts, Database& db, const Clock& clock,
               ChannelRegistry& registry, LiveTimings timings = {});

  // The channel for a WebSocket upgrade; 426 upgrade_required for any other request.
  HttpResponse answer(const HttpRequest& request) const;

 private:
  AccountService& accounts_;
  Database& db_;
  const Clock& clock_;
  ChannelRegistry& registry_;
  const LiveTimings timings_;
  std::shared_ptr<const ChannelLimits> limits_;
};

}  // namespace tessaly::service
