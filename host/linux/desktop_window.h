// The pinning model's window levels and collection flags (core/desktop_pin.h) on a GTK window
// under an EWMH window manager:
//   level below 0        keep below other windows, on every workspace, left out of the taskbar
//                        and the pager
//   level 0              a normal window
//   level above 0        keep above other windows
//   flag 1 (all spaces)  on every workspace (sticky)
//   flag 16 (stationary) left out of the pager
// The model's values live here, because the window manager reports its state back only later and
// in its own terms; every change applies the whole mapping again.
#pragma once

#include <gtk/gtk.h>

#include "core/desktop_pin.h"

namespace tessaly::host::linux_backend {

class GtkDesktopWindow : public DesktopWindow {
 public:
  explicit GtkDesktopWindow(GtkWindow* window) : window_(window) {}

  int level() const override { return level_; }
  void setLevel(int level) override;
  unsigned collectionBehavior() const override { return flags_; }
  void setCollectionBehavior(unsigned flags) override;

 private:
  void apply();

  GtkWindow* window_;
  int level_ = kNormalWindowLevel;
  unsigned flags_ = 0;
};

}  // namespace tessaly::host::linux_backend
