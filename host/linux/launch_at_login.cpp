/*
 * Reads, writes and removes the user's autostart entry file, whose path comes from
 * autostartEntryPath and whose text comes from the core autostart helpers. Results come back as an
 * Outcome or as an optional error message, and a missing file counts as disabled rather than as an
 * error.
 */
#include "linux/launch_at_login.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "core/autostart.h"
#include "linux/glib_error.h"

namespace tessaly::host::linux_backend {

std::string autostartEntryPath() {
  gchar* path =
      g_build_filename(g_get_user_config_dir(), "autostart", autostartFileName().c_str(), nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

Outcome<bool> launchAtLoginEnabled() {
  const std::string path = autostartEntryPath();
  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, &length, &error)) {
    // No file means launch at login is off: a success, not a read failure.
    if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_error_free(error);
      return Outcome<bool>::success(false);
    }
    return Outcome<bool>::failure("读取开机自启项失败：" + takeError(error));
  }
  const bool enabled = autostartEntryEnabled(std::string_view(text, length));
  g_free(text);
  return Outcome<bool>::success(enabled);
}

std::optional<std::string> setLaunchAtLogin(bool enabled) {
  const std::string path = autostartEntryPath();
  if (!enabled) {
    // Removing an entry that is already gone succeeds.
    if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
      return "删除开机自启项失败：" + std::string(std::strerror(errno));
    }
    return std::nullopt;
  }
  GError* error = nullptr;
  // The resolved path of the running executable, so the entry starts this binary wherever it is
  // installed.
  gchar* program = g_file_read_link("/proc/self/exe", &error);
  if (program == nullptr) return "无法确定程序路径：" + takeError(error);
  auto entry = autostartEntry(program);
  g_free(program);
  if (!entry.ok()) return entry.error();
  gchar* dir = g_path_get_dirname(path.c_str());
  const int made = g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  if (made != 0) return "创建自启目录失败：" + std::string(std::strerror(errno));
  const std::string& text = entry.value();
  // CONSISTENT makes GLib write a temporary file and rename it over the entry, so the file holds
  // either the old text or the new one.
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    return "写入开机自启项失败：" + takeError(error);
  }
  return std::nullopt;
}

}  // namespace tessaly::host::linux_backend
