// Global hotkeys through keybinder: a passive key grab on the X11 root window, so the keys reach
// the program whichever window has the focus. keybinder reports key presses only, so holding the
// keys and letting go runs the action once, on the press.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hotkey.h"

namespace tessaly::host::linux_backend {

class KeybinderHotkeys : public HotkeyRegistry {
 public:
  KeybinderHotkeys();  // after gtk_init
  ~KeybinderHotkeys() override;
  KeybinderHotkeys(const KeybinderHotkeys&) = delete;
  KeybinderHotkeys& operator=(const KeybinderHotkeys&) = delete;

  std::optional<std::string> unregisterAll() override;
  std::optional<std::string> registerHotkey(const Hotkey& hotkey,
                                            std::function<void()> onPress) override;

  // The accelerator text keybinder reads: "<Alt><Shift>c", "<Control><Shift>d".
  static std::string accelerator(const Hotkey& hotkey);

 private:
  struct Binding {
    std::string accelerator;
    std::function<void()> onPress;
  };
  static void onKey(const char* keystring, void* binding);

  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace tessaly::host::linux_backend
