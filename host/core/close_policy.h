// What a request to close the main window does. A pinned window is part of the desktop and
// cannot be closed at all; otherwise closing hides the window to the tray unless the user chose
// that closing quits.
#pragma once

namespace tessaly::host {

enum class CloseAction {
  Ignore,  // cancel the close, change nothing
  Hide,    // cancel the close and hide the window
  Close,   // let the window close; the application ends with it
};

CloseAction closeAction(bool closeToQuit, bool pinned);

}  // namespace tessaly::host
