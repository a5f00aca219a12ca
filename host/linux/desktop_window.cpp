/*
 * Each setter stores its value and then apply recomputes every GTK window hint from both stored
 * values, so the order of setLevel and setCollectionBehavior calls does not matter.
 */
#include "linux/desktop_window.h"

namespace tessaly::host::linux_backend {

void GtkDesktopWindow::setLevel(int level) {
  level_ = level;
  apply();
}

void GtkDesktopWindow::setCollectionBehavior(unsigned flags) {
  flags_ = flags;
  apply();
}

void GtkDesktopWindow::apply() {
  const bool below = level_ < kNormalWindowLevel;
  const bool above = level_ > kNormalWindowLevel;
  gtk_window_set_keep_below(window_, below);
  gtk_window_set_keep_above(window_, above);
  // A below-level window sticks to every workspace even without the all-spaces flag.
  if (below || (flags_ & kCanJoinAllSpaces) != 0) {
    gtk_window_stick(window_);
  } else {
    gtk_window_unstick(window_);
  }
  gtk_window_set_skip_taskbar_hint(window_, below);
  gtk_window_set_skip_pager_hint(window_, below || (flags_ & kStationary) != 0);
}

}  // namespace tessaly::host::linux_backend
