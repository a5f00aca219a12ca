/*
 * Applies the pinning model to the main window and mirrors it in the host state, which keeps the
 * level from before pinning for unpinning.
 */
#include "core/desktop_pin.h"

namespace tessaly::host {

std::optional<std::string> pinToDesktop(HostState& state, const NativeWindow& window, bool pinned) {
  DesktopWindow* const native = window.ok() ? window.value() : nullptr;
  const bool haveWindow = native != nullptr;
  if (pinned) {
    if (!haveWindow) {
      // A failed outcome with empty text, or a success holding null, reports kNoNativeWindow
      // instead.
      return !window.ok() && !window.error().empty() ? window.error()
                                                     : std::string(kNoNativeWindow);
    }
    DesktopWindow& target = *native;
    const int before = target.level();
    target.setLevel(kPinnedWindowLevel);
    target.setCollectionBehavior(target.collectionBehavior() | kPinCollectionFlags);
    // before was read ahead of setLevel, so the saved value is the level before pinning, such as
    // 0.
    state.saveLevel(before);
    state.setWindowPinned(true);
    return std::nullopt;
  }
  if (haveWindow) {
    DesktopWindow& target = *native;
    state.restoreSavedLevel([&target](int level) { target.setLevel(level); });
    target.setCollectionBehavior(0);
  }
  state.setWindowPinned(false);
  return std::nullopt;
}

}  // namespace tessaly::host
