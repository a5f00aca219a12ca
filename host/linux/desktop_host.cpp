/*
 * Builds the host at construction: the command table receives the host's own commands and the
 * platform services, and the worker pool starts. start then brings up the page bridge, the main
 * window, the tray and the default hotkey, each failure reported as one line on the error stream
 * without stopping the others. Tray actions, the hotkey and reopen all lead to showMainWindow or
 * quickAdd, and the Executor methods hand tasks to the pool or to the main thread.
 */
#include "linux/desktop_host.h"

#include <glib.h>

#include "core/command_channel.h"
#include "core/ip_locate.h"
#include "core/page_bridge.h"
#include "linux/app_icon.h"
#include "linux/main_thread.h"

namespace tessaly::host::linux_backend {
namespace {

constexpr std::size_t kWorkerThreads = 4;

}  // namespace

DesktopHost::DesktopHost(HostState& state, DesktopHostOptions options)
    : state_(state),
      options_(std::move(options)),
      allowList_(kServiceUrl),
      platform_([this] { return window_.get(); }),
      table_(*this),
      workers_(std::make_unique<WorkerPool>(kWorkerThreads)) {
  addHostCommands(table_, state_, *this);
  addPlatformServices(table_, platform_, transport_, allowList_, services_);
}

DesktopHost::~DesktopHost() {
  // Running requests give up at once, so that the workers can be joined without waiting for a
  // time limit; their answers would reach no one.
  services_.requests.cancelAll();
  // The pool goes first, while the transport, services and window still exist for a finishing
  // task; then the tray and hotkey, whose actions call into the window, and only then the window
  // itself.
  workers_.reset();
  tray_.reset();
  hotkeys_.unregisterAll();
  window_.reset();
}

void DesktopHost::start() {
  // Without the bridge the page runs as in a browser, with none of the host's services.
  const Outcome<std::string> bridge = pageBridgeScript(options_.files);
  if (!bridge.ok()) {
    std::fprintf(options_.errors, "页面桥接脚本加载失败，界面无法使用桌面功能：%s\n",
                 bridge.error().c_str());
  }
  window_ = std::make_unique<MainWindow>(
      state_, options_.files, options_.dirs, bridge.ok() ? bridge.value() : std::string(),
      MainWindowHandlers{
          [this](const nlohmann::json& message, std::function<void(nlohmann::json)> send) {
            answerCommandMessage(table_, message, std::move(send));
          },
          [this](const std::string& uri) {
            if (auto error = openWithDefaultApplication(uri)) {
              std::fprintf(options_.errors, "%s\n", error->c_str());
            }
          },
          [this] {
            if (options_.quit) options_.quit(0);
          }});
  window_->open(options_.startUri);

  auto tray = Tray::create(writeTrayIcon(options_.dirs.cache + "/icons"),
                           [this](TrayAction action) { onTrayAction(action); });
  if (!tray.ok()) {
    std::fprintf(options_.errors, "托盘初始化失败：%s\n", tray.error().c_str());
  } else {
    tray_ = std::move(tray).value();
  }

  if (auto error = applyHotkey(hotkeys_, kDefaultHotkey, [this] { quickAdd(); })) {
    std::fprintf(options_.errors, "默认全局热键注册失败：%s\n", error->c_str());
  }
  std::fflush(options_.errors);
}

void DesktopHost::reopen() {
  if (window_ != nullptr && !window_->visible()) showMainWindow();
}

void DesktopHost::showMainWindow() {
  if (window_ != nullptr) window_->show();
}

void DesktopHost::quickAdd() {
  showMainWindow();
  // The window is shown before the event is sent, so the page receives quick-add while visible.
  if (window_ != nullptr) window_->emitToPage("quick-add", nullptr);
}

void DesktopHost::onTrayAction(TrayAction action) {
  switch (action) {
    case TrayAction::ShowMainWindow:
      showMainWindow();
      break;
    case TrayAction::QuickAdd:
      quickAdd();
      break;
    case TrayAction::Quit:
      // Quit goes straight to the quit callback with status 0, without looking at the pinned state
      // or close-to-quit.
      if (options_.quit) options_.quit(0);
      break;
  }
}

NativeWindow DesktopHost::nativeWindow() {
  if (window_ == nullptr) return NativeWindow::failure(std::string(kNoNativeWindow));
  return window_->nativeWindow();
}

std::string DesktopHost::ipLocationUrl() const {
  // A non-empty TESSALY_IP_LOCATION_URL replaces the built-in address; an empty one counts as
  // unset.
  const char* overridden = g_getenv("TESSALY_IP_LOCATION_URL");
  return overridden != nullptr && *overridden != '\0' ? overridden : std::string(kIpLocationUrl);
}

bool DesktopHost::stopping() const {
  return services_.requests.stopping();
}

void DesktopHost::runOnWorker(std::function<void()> task) {
  workers_->submit(std::move(task));
}

void DesktopHost::runOnMainThread(std::function<void()> task) {
  linux_backend::runOnMainThread(std::move(task));
}

}  // namespace tessaly::host::linux_backend
