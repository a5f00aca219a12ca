// tessaly: the desktop program. Opens the main window with the embedded interface and runs the
// GLib main loop until the window is closed or the process is asked to stop (Ctrl-C, SIGTERM).

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include "core/host_state.h"
#include "core/web_files.h"
#include "linux/host_dirs.h"
#include "linux/main_window.h"

namespace {

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaly::host;
  g_set_prgname("tessaly");
  g_set_application_name("Tessaly");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "无法打开显示，桌面窗口需要图形界面\n");
    return 1;
  }

  static HostState state;  // process-wide, lives until exit
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, &quitLoop, loop);
  g_unix_signal_add(SIGTERM, &quitLoop, loop);

  const linux_backend::HostDirs dirs = linux_backend::hostDirs();
  linux_backend::prepareHostDirs(dirs);
  {
    linux_backend::MainWindow window(state, embeddedWebFiles(), dirs,
                                     [loop] { g_main_loop_quit(loop); });
    window.open();
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  return 0;
}
