#pragma once

#include <glib.h>

#include <string>

namespace tessaly::host::linux_backend {

// The message of a GLib error, which it frees; "未知错误" when the call reported none.
inline std::string takeError(GError* error) {
  std::string text = error != nullptr ? error->message : "未知错误";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace tessaly::host::linux_backend
