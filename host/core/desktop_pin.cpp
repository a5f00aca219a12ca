#include "core/desktop_pin.h"

namespace tessaly::host {

std::optional<std::string> pinToDesktop(HostState& state, const NativeWindow& window, bool pinned) {
  DesktopWindow* const* native = std::get_if<DesktopWindow*>(&window);
  const bool haveWindow = native != nullptr && *native != nullptr;
  if (pinned) {
    if (!haveWindow) {
      const auto* why = std::get_if<std::string>(&window);
      return why != nullptr && !why->empty() ? *why : std::string(kNoNativeWindow);
    }
    DesktopWindow& target = **native;
    const int before = target.level();
    target.setLevel(kPinnedWindowLevel);
    target.setCollectionBehavior(target.collectionBehavior() | kPinCollectionFlags);
    state.saveLevel(before);
    state.setWindowPinned(true);
    return std::nullopt;
  }
  if (haveWindow) {
    DesktopWindow& target = **native;
    state.restoreSavedLevel([&target](int level) { target.setLevel(level); });
    target.setCollectionBehavior(0);
  }
  state.setWindowPinned(false);
  return std::nullopt;
}

}  // namespace tessaly::host
