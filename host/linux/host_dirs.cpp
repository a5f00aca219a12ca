/*
 * Resolves the web view's data and cache directories, from an override variable or from GLib's XDG
 * locations, and creates them with owner-only permissions.
 */
#include "linux/host_dirs.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessaly::host::linux_backend {
namespace {

// With `c` null, g_build_filename stops after two parts, so join(a, b) gives "a/b".
std::string join(const char* a, const char* b, const char* c = nullptr) {
  gchar* path = g_build_filename(a, b, c, nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

}  // namespace

HostDirs hostDirs() {
  const char* override = g_getenv("TESSALY_HOST_DATA_DIR");
  // An empty override counts as unset.
  if (override != nullptr && *override != '\0') {
    return {join(override, "webview"), join(override, "cache")};
  }
  // GLib applies the XDG rules: the variable when it is set, ~/.local/share and ~/.cache otherwise.
  return {join(g_get_user_data_dir(), "tessaly", "webview"),
          join(g_get_user_cache_dir(), "tessaly")};
}

void prepareHostDirs(const HostDirs& dirs) {
  for (const std::string* dir : {&dirs.data, &dirs.cache}) {
    // A failure on one directory is reported and the loop still tries the other.
    if (g_mkdir_with_parents(dir->c_str(), 0700) != 0) {
      std::fprintf(stderr, "无法创建数据目录 %s：%s\n", dir->c_str(), std::strerror(errno));
    }
  }
}

}  // namespace tessaly::host::linux_backend
