// The open live channels of this process (modules/live_module.cpp), by account: whom a change
// is announced to. A channel is registered once its hello proved a session, with that session's
// account and device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/channel.h"

namespace tessaly::service {

// The one message a ready channel receives: "something changed for you, pull".
inline constexpr std::string_view kChangedMessage = R"({"type":"changed"})";

class ChannelRegistry {
 public:
  using Handle = std::uint64_t;

  Handle add(const std::string& userId, const std::string& deviceId,
             std::shared_ptr<ChannelPeer> peer);
  void remove(Handle handle);

  // Sends kChangedMessage to every channel of these accounts except those opened by the device
  // `originDevice` of the account `originUser` (whose own push it was). Returns at once: the
  // writes happen on the channels' strands.
  void notify(std::span<const std::string> userIds, std::string_view originUser,
              std::string_view originDevice) const;
  // Sends kChangedMessage to every channel (after announcements may have been missed).
  void notifyAll() const;

  std::size_t size() const;

 private:
  struct Entry {
    Handle handle;
    std::string userId;
    std::string deviceId;
    std::shared_ptr<ChannelPeer> peer;
  };

  // Guards `byUser_`, `userOf_` and `next_`. Held only to copy peers out: sending happens after
  // it is released.
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Entry>> byUser_;
  std::unordered_map<Handle, std::string> userOf_;
  Handle next_ = 1;
};

}  // namespace tessaly::service
