// The desktop program's parts put together: the command table with the host's commands and the
// platform services, the main window, the tray and the quick-add hotkey, the worker pool and the
// HTTP client. The program's entry point makes one and drives it from the application's events.
//
// Start-up (start):
//   1. the platform services (HTTP route, notifications, opener, dialogs, files, global hotkeys,
//      launch at login) and the command handler exist from construction;
//   2. the page bridge script is read from the embedded files (core/page_bridge.h); a missing or
//      corrupt one is one line "页面桥接脚本加载失败，界面无法使用桌面功能：<error>" on standard
//      error, and the page then runs as in a browser;
//   3. the main window opens on the interface;
//   4. the tray is built; a failure is one line "托盘初始化失败：<error>" on standard error;
//   5. the default hotkey "alt+shift+c" is applied; a failure is one line
//      "默认全局热键注册失败：<error>" on standard error.
// The program runs on without bridge, tray or hotkey.
//
// Main thread only, apart from the worker pool's own threads.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/command_table.h"
#include "core/commands.h"
#include "core/embedded_files.h"
#include "core/host_state.h"
#include "core/services.h"
#include "core/worker_pool.h"
#include "linux/curl_transport.h"
#include "linux/host_dirs.h"
#include "linux/keybinder_hotkeys.h"
#include "linux/main_window.h"
#include "linux/platform.h"
#include "linux/tray.h"

namespace tessaly::host::linux_backend {

struct DesktopHostOptions {
  EmbeddedTable files;
  HostDirs dirs;
  std::string startUri{kStartUri};
  // Ends the program with `status`: the tray's quit entry, or the window closed for good.
  std::function<void(int status)> quit;
  FILE* errors = stderr;  // where start-up problems are reported
};

class DesktopHost final : public CommandBackend, public Executor {
 public:
  DesktopHost(HostState& state, DesktopHostOptions options);
  ~DesktopHost() override;
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  void start();
  // The application was started again while running (a second launch, a launcher click): shows
  // the window when it is not visible, and does nothing more when it is.
  void reopen();

  void showMainWindow();
  // Shows the window and sends "quick-add" (payload null) to the page.
  void quickAdd();

  MainWindow* window() const { return window_.get(); }
  Tray* tray() const { return tray_.get(); }
  const CommandTable& commands() const { return table_; }

  // CommandBackend
  NativeWindow nativeWindow() override;
  HotkeyRegistry& hotkeyRegistry() override { return hotkeys_; }
  HttpTransport& transport() override { return transport_; }
  std::string ipLocationUrl() const override;
  bool stopping() const override;

  // Executor
  void runOnWorker(std::function<void()> task) override;
  void runOnMainThread(std::function<void()> task) override;

 private:
  void onTrayAction(TrayAction action);

  HostState& state_;
  DesktopHostOptions options_;
  // The platform services in the order they are set up: the HTTP route, then notifications, the
  // opener, dialogs and files, then global hotkeys.
  CurlTransport transport_;
  ServiceState services_;
  RouteAllowList allowList_;
  LinuxPlatform platform_;
  KeybinderHotkeys hotkeys_;
  CommandTable table_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Tray> tray_;
  // Last, so that its threads end before anything they use goes away.
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace tessaly::host::linux_backend
