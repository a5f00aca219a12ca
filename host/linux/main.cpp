// tessaly: the desktop program. One instance runs per user session: starting the program again
// shows the running instance's window instead. The program runs until the tray's quit entry, the
// window closed with close-to-quit on, Ctrl-C or SIGTERM.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "core/app_info.h"
#include "core/host_state.h"
#include "core/web_files.h"
#include "linux/desktop_host.h"
#include "linux/host_dirs.h"

namespace {

using namespace tessaly::host;

struct Program {
  GtkApplication* app = nullptr;
  HostState state;
  std::unique_ptr<linux_backend::DesktopHost> host;
  int status = 0;
};

void quit(Program& program, int status) {
  program.status = status;
  g_application_quit(G_APPLICATION(program.app));
}

gboolean onSignal(gpointer data) {
  quit(*static_cast<Program*>(data), 0);
  return G_SOURCE_CONTINUE;
}

void onStartup(GApplication* app, gpointer data) {
  auto* program = static_cast<Program*>(data);
  // The program ends only when asked to, not when it has no visible window.
  g_application_hold(app);
  const linux_backend::HostDirs dirs = linux_backend::hostDirs();
  linux_backend::prepareHostDirs(dirs);
  linux_backend::DesktopHostOptions options;
  options.files = embeddedWebFiles();
  options.dirs = dirs;
  options.quit = [program](int status) { quit(*program, status); };
  program->host = std::make_unique<linux_backend::DesktopHost>(program->state, options);
}

void onActivate(GApplication*, gpointer data) {
  auto* program = static_cast<Program*>(data);
  if (program->host->window() == nullptr) {
    program->host->start();
  } else {
    program->host->reopen();
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("tessaly");
  g_set_application_name(std::string(kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "无法打开显示，桌面窗口需要图形界面\n");
    return 1;
  }

  static Program program;  // process-wide, lives until exit
  program.app =
      gtk_application_new(std::string(kAppIdentifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(program.app, "startup", G_CALLBACK(&onStartup), &program);
  g_signal_connect(program.app, "activate", G_CALLBACK(&onActivate), &program);
  g_unix_signal_add(SIGINT, &onSignal, &program);
  g_unix_signal_add(SIGTERM, &onSignal, &program);

  const int runStatus = g_application_run(G_APPLICATION(program.app), argc, argv);
  program.host.reset();
  g_object_unref(program.app);
  // A second launch only activates the first one and ends with the run's own status.
  return runStatus != 0 ? runStatus : program.status;
}
