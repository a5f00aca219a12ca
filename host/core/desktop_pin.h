// Pinning the main window to the desktop: below every ordinary window, on every workspace, out of
// the window switchers, so that the transparent window shows the calendar on the desktop.
//
// The host keeps the AppKit model of window levels and collection behaviour flags, and every
// backend maps it one to one onto its window system:
//   level 0     a normal window          level -1   below all ordinary windows
//   flag 1      shown on every space     flag 16    stationary: left alone by overviews
// Pinning saves the window's level, moves it to -1 and adds the flags 1 | 16; unpinning restores
// exactly the saved level and clears every flag, also flags set before pinning.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/host_state.h"
#include "core/outcome.h"

namespace tessaly::host {

inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kPinnedWindowLevel = -1;
inline constexpr unsigned kCanJoinAllSpaces = 1;
inline constexpr unsigned kStationary = 16;
inline constexpr unsigned kPinCollectionFlags = kCanJoinAllSpaces | kStationary;

// The failure when the window system has no window for the main window (it is gone or not yet
// realised). The wording is the one the interface already shows users in its failure dialog.
inline constexpr std::string_view kNoNativeWindow = "无法获取 macOS 窗口句柄";

// The main window as the pinning model sees it. Called on the main thread only.
class DesktopWindow {
 public:
  virtual ~DesktopWindow() = default;
  virtual int level() const = 0;
  virtual void setLevel(int level) = 0;
  virtual unsigned collectionBehavior() const = 0;
  virtual void setCollectionBehavior(unsigned flags) = 0;
};

// The native window (never null), or the window system's reason why there is none.
using NativeWindow = Outcome<DesktopWindow*>;

// Pins or unpins. Pinning fails (with the text of `window`) only when there is no native window,
// and then changes nothing. Unpinning never fails: without a window only WINDOW_PINNED is reset.
std::optional<std::string> pinToDesktop(HostState& state, const NativeWindow& window, bool pinned);

}  // namespace tessaly::host
