// The application's icon, drawn by the program itself: a teal tile with a white calendar page.
// The 32 × 32 rendering is the window icon and, written to a file, the tray icon's image.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

namespace tessaly::host::linux_backend {

// A new square icon of `size` pixels (the caller owns the reference), or null when drawing fails.
GdkPixbuf* renderAppIcon(int size);

// Writes the 32 × 32 icon as "<dir>/tessaly.png" for the tray; its path, or empty when it could
// not be written.
std::string writeTrayIcon(const std::string& dir);

}  // namespace tessaly::host::linux_backend
