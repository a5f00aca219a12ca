/*
 * Draws the program's icon with cairo on an ARGB image surface and copies it into a GdkPixbuf;
 * writeTrayIcon saves the 32-pixel rendering as a PNG for the tray. Drawing uses a 32-unit grid
 * scaled to the requested size, so every size shows the same picture.
 */
#include "linux/app_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <glib/gstdio.h>

#include <cmath>

namespace tessaly::host::linux_backend {
namespace {

// Adds a closed rounded rectangle as a new sub-path: four quarter arcs of radius r, going
// clockwise from the top right corner; the caller fills it.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The brand teal #0d9488 and its darker step #0f766e.
constexpr double kTeal[] = {0x0d / 255.0, 0x94 / 255.0, 0x88 / 255.0};
constexpr double kTealDark[] = {0x0f / 255.0, 0x76 / 255.0, 0x6e / 255.0};

void draw(cairo_t* cr, double s) {
  // Everything is laid out on a 32-unit grid and scaled.
  cairo_scale(cr, s / 32.0, s / 32.0);
  roundedRect(cr, 1, 1, 30, 30, 7);
  cairo_set_source_rgb(cr, kTeal[0], kTeal[1], kTeal[2]);
  cairo_fill(cr);

  // The page, its header band and two rings.
  roundedRect(cr, 6, 8, 20, 18, 3);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_rectangle(cr, 6, 11, 20, 2);
  cairo_set_source_rgb(cr, kTealDark[0], kTealDark[1], kTealDark[2]);
  cairo_fill(cr);
  for (const double x : {11.0, 21.0}) {
    roundedRect(cr, x - 1, 5.5, 2, 5, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
  }
  // A grid of days, one of them marked.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      // Dots sit 4.2 units apart across and 3.4 down, from (9, 15.5) to (9 + 3 × 4.2, 15.5 + 2 ×
      // 3.4) = (21.6, 22.3), inside the page that spans 6 to 26 across and 8 to 26 down.
      const double x = 9 + col * 4.2;
      const double y = 15.5 + row * 3.4;
      // Second row, third column: the larger teal dot; the other eleven are grey.
      const bool today = row == 1 && col == 2;
      cairo_arc(cr, x, y, today ? 1.6 : 1.0, 0, 2 * M_PI);
      if (today) {
        cairo_set_source_rgb(cr, kTeal[0], kTeal[1], kTeal[2]);
      } else {
        cairo_set_source_rgb(cr, 0.58, 0.64, 0.72);
      }
      cairo_fill(cr);
    }
  }
}

}  // namespace

GdkPixbuf* renderAppIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  draw(cr, size);
  cairo_destroy(cr);
  // Flushing first puts all pending drawing into the pixels the pixbuf is made from.
  cairo_surface_flush(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

std::string writeTrayIcon(const std::string& dir) {
  // Returns empty if the directory cannot be made, the icon cannot be drawn, or saving fails.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return {};
  GdkPixbuf* icon = renderAppIcon(32);
  if (icon == nullptr) return {};
  gchar* path = g_build_filename(dir.c_str(), "tessaly.png", nullptr);
  const gboolean saved = gdk_pixbuf_save(icon, path, "png", nullptr, nullptr);
  std::string written = saved ? path : "";
  g_free(path);
  g_object_unref(icon);
  return written;
}

}  // namespace tessaly::host::linux_backend
