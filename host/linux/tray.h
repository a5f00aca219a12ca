// The tray icon "main-tray" with its three-entry menu (core/tray_menu.h), as a StatusNotifierItem
// through Ayatana AppIndicator, which falls back to the older system tray where no
// StatusNotifierItem host runs.
//
// AppIndicator gives the program no primary click: the panel opens the menu on it, and the
// secondary activation (a middle click on most panels) activates one chosen entry. Here that entry
// is "显示主窗口", the menu's first, so the click that does not open the menu shows the window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "core/tray_menu.h"

typedef struct _AppIndicator AppIndicator;

namespace tessaly::host::linux_backend {

class Tray {
 public:
  // `iconPath` is the image's file, or empty for an icon without an image. Fails with a text when
  // the icon cannot be created.
  static Outcome<std::unique_ptr<Tray>> create(const std::string& iconPath,
                                               std::function<void(TrayAction)> onAction);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  AppIndicator* indicator() const { return indicator_; }
  GtkMenu* menu() const { return menu_; }
  GtkMenuItem* item(std::string_view id) const;  // null for an unknown id

 private:
  Tray() = default;
  static void onActivate(GtkMenuItem* item, gpointer self);

  AppIndicator* indicator_ = nullptr;
  GtkMenu* menu_ = nullptr;
  std::function<void(TrayAction)> onAction_;
};

}  // namespace tessaly::host::linux_backend
