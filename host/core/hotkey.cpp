/*
 * Turns a candidate string into a Hotkey only when it equals one of kHotkeyCandidates. applyHotkey
 * touches the registry only after that parse succeeds, removing the old hotkeys before registering
 * the new one.
 */
#include "core/hotkey.h"

#include <utility>

namespace tessaly::host {

std::optional<Hotkey> parseHotkeyCandidate(std::string_view candidate) {
  for (const std::string_view known : kHotkeyCandidates) {
    if (candidate != known) continue;
    Hotkey hotkey;
    hotkey.alt = candidate.starts_with("alt+");
    hotkey.control = candidate.starts_with("ctrl+");
    // Every candidate contains Shift. The letter is the last character, so "ctrl+shift+d" gives
    // 'd'.
    hotkey.shift = true;
    hotkey.key = candidate.back();
    return hotkey;
  }
  return std::nullopt;
}

std::optional<std::string> applyHotkey(HotkeyRegistry& registry, std::string_view candidate,
                                       std::function<void()> onPress) {
  const std::optional<Hotkey> hotkey = parseHotkeyCandidate(candidate);
  if (!hotkey) return "不支持的热键候选：" + std::string(candidate);
  // If unregistering fails, nothing is registered. If registering fails after a successful
  // removal, no hotkey remains.
  if (auto error = registry.unregisterAll()) return "注销旧热键失败：" + *error;
  if (auto error = registry.registerHotkey(*hotkey, std::move(onPress))) {
    return "注册热键失败（可能被其它应用占用）：" + *error;
  }
  return std::nullopt;
}

}  // namespace tessaly::host
