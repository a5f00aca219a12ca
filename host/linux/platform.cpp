/*
 * Implements the host's platform operations on Linux by delegating to other backend pieces: the
 * Notifier member for notifications, GIO for opening URIs, the launch-at-login helpers, GTK
 * dialogs parented to the main window, and GLib file calls. Failures come back as readable text,
 * either in an optional string where nothing means success or in an Outcome. Dialogs and window
 * operations look up the main window through window_ on every call, because it may already be
 * closed.
 */
#include "linux/platform.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include "linux/dialogs.h"
#include "linux/glib_error.h"
#include "linux/launch_at_login.h"

namespace tessaly::host::linux_backend {

std::optional<std::string> openWithDefaultApplication(const std::string& uri) {
  GError* error = nullptr;
  // GIO picks the default handler for the URI. On failure, takeError turns the GLib error into
  // text appended after the URI.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  return "无法打开 " + uri + "：" + takeError(error);
}

GtkWindow* LinuxPlatform::parent() const {
  MainWindow* main = window_();
  // If the main window is closed, this returns null, and dialogs then open without a parent.
  return main != nullptr ? main->window() : nullptr;
}

std::optional<bool> LinuxPlatform::notificationPermission() {
  // This never returns nullopt. It is true when a server is running or can be activated and false
  // otherwise, so the page never sees an undecided state.
  return notifier_.serviceAvailable();
}

std::optional<bool> LinuxPlatform::requestNotificationPermission() {
  // Nobody is asked (notifications.h): the answer is whether notifications can be shown.
  return notifier_.serviceAvailable();
}

std::optional<std::string> LinuxPlatform::notify(const std::string& title,
                                                 const std::string& body) {
  return notifier_.notify(title, body);
}

std::optional<std::string> LinuxPlatform::openExternally(const std::string& uri) {
  return openWithDefaultApplication(uri);
}

Outcome<bool> LinuxPlatform::launchAtLogin() {
  return launchAtLoginEnabled();
}

std::optional<std::string> LinuxPlatform::setLaunchAtLogin(bool enabled) {
  return linux_backend::setLaunchAtLogin(enabled);
}

void LinuxPlatform::showMessageDialog(const MessageDialogRequest& request,
                                      std::function<void(bool)> done) {
  linux_backend::showMessageDialog(parent(), request, std::move(done));
}

void LinuxPlatform::showOpenDialog(const OpenDialogRequest& request,
                                   std::function<void(std::vector<std::string>)> done) {
  linux_backend::showOpenDialog(parent(), request, std::move(done));
}

void LinuxPlatform::showSaveDialog(const SaveDialogRequest& request,
                                   std::function<void(std::optional<std::string>)> done) {
  linux_backend::showSaveDialog(parent(), request, std::move(done));
}

std::optional<std::string> LinuxPlatform::writeFile(const std::string& path,
                                                    std::string_view bytes) {
  GError* error = nullptr;
  // Written to a temporary file and renamed over the old one, so an interrupted export never
  // leaves half a backup behind.
  if (g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    return std::nullopt;
  }
  return "写入文件失败：" + takeError(error);
}

Outcome<std::string> LinuxPlatform::readFile(const std::string& path, std::size_t maxBytes) {
  using Result = Outcome<std::string>;
  GStatBuf info;
  // The size is checked before reading, so an oversized file is never loaded. If stat fails, the
  // check is skipped and g_file_get_contents reports the error. The limit is shown in whole MiB
  // rounded down: 10485760 gives 10, and 5000000 gives 4.
  if (g_stat(path.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) > maxBytes) {
    return Result::failure("文件太大（超过 " + std::to_string(maxBytes >> 20) + " MB）：" + path);
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    return Result::failure("读取文件失败：" + takeError(error));
  }
  // Copying with an explicit length keeps embedded NUL bytes, which binary reads need.
  std::string bytes(contents, length);
  g_free(contents);
  return Result::success(std::move(bytes));
}

Outcome<nlohmann::json> LinuxPlatform::window(WindowOperation operation) {
  MainWindow* main = window_();
  // If the window is already gone, the caller gets a failure text instead of a call through a null
  // pointer.
  if (main == nullptr) return Outcome<nlohmann::json>::failure("主窗口已关闭");
  return main->operate(operation);
}

}  // namespace tessaly::host::linux_backend
