/*
 * Keeps two maps under one mutex. byUser_ groups channel entries by account for notify, and
 * userOf_ maps each handle back to its account so that remove needs only the handle. Handles count
 * up from 1 and are not reused within a registry. notify and notifyAll copy the peer pointers
 * while locked and send after unlocking.
 */
#include "live/channel_registry.h"

#include <algorithm>

namespace tessaly::service {

ChannelRegistry::Handle ChannelRegistry::add(const std::string& userId, const std::string& deviceId,
                                             std::shared_ptr<ChannelPeer> peer) {
  std::lock_guard lock(mutex_);
  const Handle handle = next_++;
  byUser_[userId].push_back({handle, userId, deviceId, std::move(peer)});
  userOf_.emplace(handle, userId);
  return handle;
}

void ChannelRegistry::remove(Handle handle) {
  std::lock_guard lock(mutex_);
  const auto user = userOf_.find(handle);
  // An unknown or already removed handle does nothing, which is why a second remove is harmless.
  if (user == userOf_.end()) return;
  const auto entries = byUser_.find(user->second);
  if (entries != byUser_.end()) {
    std::erase_if(entries->second, [&](const Entry& e) { return e.handle == handle; });
    // Erasing an account whose list is now empty keeps byUser_ from keeping accounts that have no
    // channels.
    if (entries->second.empty()) byUser_.erase(entries);
  }
  userOf_.erase(user);
}

void ChannelRegistry::notify(std::span<const std::string> userIds, std::string_view originUser,
                             std::string_view originDevice) const {
  std::vector<std::shared_ptr<ChannelPeer>> peers;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& userId : userIds) {
      const auto entries = byUser_.find(userId);
      if (entries == byUser_.end()) continue;
      for (const Entry& e : entries->second) {
        // A channel is skipped only when both its account and its device match. Device ids can
        // repeat across accounts, and every channel of the origin device is skipped.
        if (e.userId == originUser && e.deviceId == originDevice) continue;
        peers.push_back(e.peer);
      }
    }
  }
  // The copied shared_ptrs keep each peer alive through its send, even if remove runs meanwhile.
  for (const auto& peer : peers) peer->send(std::string(kChangedMessage));
}

void ChannelRegistry::notifyAll() const {
  std::vector<std::shared_ptr<ChannelPeer>> peers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [user, entries] : byUser_)
      for (const Entry& e : entries) peers.push_back(e.peer);
  }
  for (const auto& peer : peers) peer->send(std::string(kChangedMessage));
}

std::size_t ChannelRegistry::size() const {
  std::lock_guard lock(mutex_);
  // userOf_ holds one entry per handle, so this counts channels, not accounts.
  return userOf_.size();
}

}  // namespace tessaly::service
