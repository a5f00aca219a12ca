#include "linux/keybinder_hotkeys.h"

#include <keybinder.h>

#include <mutex>

namespace tessaly::host::linux_backend {

KeybinderHotkeys::KeybinderHotkeys() {
  static std::once_flag once;
  std::call_once(once, [] {
    keybinder_init();
    // The hotkeys name the keys held (Shift and the letter), not the character they type: matched
    // by character, Shift + C would arrive as "C" and never equal "<Shift>c".
    keybinder_set_use_cooked_accelerators(FALSE);
  });
}

KeybinderHotkeys::~KeybinderHotkeys() {
  unregisterAll();
}

std::string KeybinderHotkeys::accelerator(const Hotkey& hotkey) {
  std::string text;
  if (hotkey.control) text += "<Control>";
  if (hotkey.alt) text += "<Alt>";
  if (hotkey.shift) text += "<Shift>";
  text += hotkey.key;
  return text;
}

void KeybinderHotkeys::onKey(const char*, void* binding) {
  auto* b = static_cast<Binding*>(binding);
  if (b->onPress) b->onPress();
}

std::optional<std::string> KeybinderHotkeys::unregisterAll() {
  // Unbinding only releases the grab; the X server cannot refuse it.
  for (const auto& binding : bindings_) {
    keybinder_unbind(binding->accelerator.c_str(), &KeybinderHotkeys::onKey);
  }
  bindings_.clear();
  return std::nullopt;
}

std::optional<std::string> KeybinderHotkeys::registerHotkey(const Hotkey& hotkey,
                                                            std::function<void()> onPress) {
  if (!keybinder_supported()) return std::string("全局热键只在 X11 显示上可用");
  auto binding = std::make_unique<Binding>(Binding{accelerator(hotkey), std::move(onPress)});
  if (!keybinder_bind(binding->accelerator.c_str(), &KeybinderHotkeys::onKey, binding.get())) {
    return "X 服务器拒绝抓取按键 " + binding->accelerator;
  }
  bindings_.push_back(std::move(binding));
  return std::nullopt;
}

}  // namespace tessaly::host::linux_backend
