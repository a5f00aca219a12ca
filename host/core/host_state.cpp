/*
 * Every saved-level accessor holds savedLevelMutex_ for the whole read or replace, so the slot
 * changes as one step.
 */
#include "core/host_state.h"

#include <utility>

namespace tessaly::host {

std::optional<int> HostState::savedLevel() const {
  std::lock_guard lock(savedLevelMutex_);
  return savedLevel_;
}

void HostState::saveLevel(int level) {
  std::lock_guard lock(savedLevelMutex_);
  savedLevel_ = level;
}

std::optional<int> HostState::takeSavedLevel() {
  std::lock_guard lock(savedLevelMutex_);
  return std::exchange(savedLevel_, std::nullopt);
}

void HostState::restoreSavedLevel(const std::function<void(int level)>& apply) {
  std::lock_guard lock(savedLevelMutex_);
  // `apply` runs with the lock held, so it must not call back into these methods on the
  // non-recursive mutex.
  if (const std::optional<int> level = std::exchange(savedLevel_, std::nullopt)) apply(*level);
}

void HostState::windowDestroyed() {
  {
    std::lock_guard lock(savedLevelMutex_);
    savedLevel_.reset();
  }
  // Set after the lock is released; the flag is atomic and needs no lock.
  setWindowPinned(false);
}

}  // namespace tessaly::host
