// The platform services of core/services.h on this desktop: notifications through libnotify,
// the opener through GIO's default applications, launch at login as an autostart entry, GTK
// dialogs modal to the main window, and whole-file reads and writes.
#pragma once

#include <functional>

#include "core/services.h"
#include "linux/main_window.h"
#include "linux/notifications.h"

namespace tessaly::host::linux_backend {

// Opens `uri` in the system's default application for its scheme; the failure text otherwise.
std::optional<std::string> openWithDefaultApplication(const std::string& uri);

class LinuxPlatform : public PlatformServices {
 public:
  // `window` gives the main window, or null once it is gone.
  explicit LinuxPlatform(std::function<MainWindow*()> window) : window_(std::move(window)) {}

  std::optional<bool> notificationPermission() override;
  std::optional<bool> requestNotificationPermission() override;
  std::optional<std::string> notify(const std::string& title, const std::string& body) override;
  std::optional<std::string> openExternally(const std::string& uri) override;
  Outcome<bool> launchAtLogin() override;
  std::optional<std::string> setLaunchAtLogin(bool enabled) override;
  void showMessageDialog(const MessageDialogRequest& request,
                         std::function<void(bool confirmed)> done) override;
  void showOpenDialog(const OpenDialogRequest& request,
                      std::function<void(std::vector<std::string> paths)> done) override;
  void showSaveDialog(const SaveDialogRequest& request,
                      std::function<void(std::optional<std::string> path)> done) override;
  std::optional<std::string> writeFile(const std::string& path, std::string_view bytes) override;
  Outcome<std::string> readFile(const std::string& path, std::size_t maxBytes) override;
  Outcome<nlohmann::json> window(WindowOperation operation) override;

 private:
  GtkWindow* parent() const;

  std::function<MainWindow*()> window_;
  Notifier notifier_;
};

}  // namespace tessaly::host::linux_backend
