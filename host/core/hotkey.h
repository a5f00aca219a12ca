// The global quick-add hotkey. The host accepts exactly four candidates, lower case and without
// spaces, each a modifier, Shift and a letter:
//   "alt+shift+c" (the default)   "alt+shift+d"   "ctrl+shift+c"   "ctrl+shift+d"
// "alt" is the Alt (Option) key and "ctrl" the Control key. The interface offers them under
// labels such as "Alt + Shift + C"; a label is not a candidate.
//
// At most one hotkey of the application is registered at any time. Applying a candidate removes
// every hotkey the application registered and then registers the new one, so a failure after the
// removal leaves no hotkey at all, while an unknown candidate changes nothing.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::host {

inline constexpr std::string_view kDefaultHotkey = "alt+shift+c";
inline constexpr std::array<std::string_view, 4> kHotkeyCandidates{"alt+shift+c", "alt+shift+d",
                                                                   "ctrl+shift+c", "ctrl+shift+d"};

struct Hotkey {
  bool control = false;
  bool alt = false;
  bool shift = false;
  char key = 0;  // a lower-case letter
  bool operator==(const Hotkey&) const = default;
};

// The keys of a candidate, or nothing when the text is not one of the four.
std::optional<Hotkey> parseHotkeyCandidate(std::string_view candidate);

// What the window system offers for global hotkeys. Main thread only.
class HotkeyRegistry {
 public:
  virtual ~HotkeyRegistry() = default;
  // Removes every hotkey registered through this registry; the error text on failure.
  virtual std::optional<std::string> unregisterAll() = 0;
  // Registers `hotkey`; `onPress` runs on the main thread once per press of the keys, never on
  // their release. The error text on failure.
  virtual std::optional<std::string> registerHotkey(const Hotkey& hotkey,
                                                    std::function<void()> onPress) = 0;
};

// Makes `candidate` the application's one hotkey. The failure texts:
//   "不支持的热键候选：" + candidate                       not one of the four; nothing changed
//   "注销旧热键失败：" + error                             the old hotkeys could not be removed
//   "注册热键失败（可能被其它应用占用）：" + error         the new one could not be registered
std::optional<std::string> applyHotkey(HotkeyRegistry& registry, std::string_view candidate,
                                       std::function<void()> onPress);

}  // namespace tessaly::host
