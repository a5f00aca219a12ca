// The one way back to the main thread. Everything that touches GTK, the web view or the page runs
// on the thread that runs the default GLib main context; work done elsewhere (the commands that
// run on worker threads) hands its result back through runOnMainThread.
#pragma once

#include <functional>

namespace tessaly::host::linux_backend {

// Runs `task` on the main thread: at once when called from inside the running main loop,
// otherwise from the main loop at its next iteration. Safe to call from any thread.
void runOnMainThread(std::function<void()> task);

}  // namespace tessaly::host::linux_backend
