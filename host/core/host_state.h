// The host-wide state that lives from start to exit: whether closing the window quits, whether the
// window is pinned to the desktop, and the window level it had before pinning.
//
// The two flags are written with sequential consistency and read with acquire ordering, so a
// reader on any thread sees a write together with everything the writer did before it. The saved
// level is an optional value and cannot be one atomic, so it has its own mutex, held only while
// the value is read or replaced, and across no call into the window system other than restoring
// the level itself.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace tessaly::host {

class HostState {
 public:
  // CLOSE_TO_QUIT: true when closing the main window ends the application. Starts false.
  bool closeToQuit() const { return closeToQuit_.load(std::memory_order_acquire); }
  void setCloseToQuit(bool enabled) { closeToQuit_.store(enabled, std::memory_order_seq_cst); }

  // WINDOW_PINNED: true while the main window is pinned to the desktop. Starts false.
  bool windowPinned() const { return windowPinned_.load(std::memory_order_acquire); }
  void setWindowPinned(bool pinned) { windowPinned_.store(pinned, std::memory_order_seq_cst); }

  // SAVED_LEVEL: the window level from before pinning, empty when none is saved.
  std::optional<int> savedLevel() const;
  void saveLevel(int level);            // replaces any level saved before
  std::optional<int> takeSavedLevel();  // leaves the slot empty
  // Takes the saved level out and, when there was one, hands it to `apply` while still holding
  // the lock, so that no pin in between can save a level that the restore then overwrites.
  void restoreSavedLevel(const std::function<void(int level)>& apply);

  // The main window is gone: nothing is pinned and no level is waiting to be restored.
  void windowDestroyed();

 private:
  std::atomic<bool> closeToQuit_{false};
  std::atomic<bool> windowPinned_{false};
  mutable std::mutex savedLevelMutex_;  // guards savedLevel_ and nothing else
  std::optional<int> savedLevel_;
};

}  // namespace tessaly::host
