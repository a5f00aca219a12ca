// The main window: a frameless, transparent GTK window holding one web view that runs the
// interface from the embedded files under tessaly://app/, with the command channel and the page
// bridge installed.
//
// Closing follows the close policy: a pinned window stays, otherwise the window hides (the tray
// and the hotkey bring it back) or, with close-to-quit on, closes for good. Links leave the web
// view for the system's default application (core/opener.h); nothing else ever navigates the
// window away from the interface.
//
// Everything here runs on the main thread (see main_thread.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/desktop_pin.h"
#include "core/embedded_files.h"
#include "core/host_state.h"
#include "core/services.h"
#include "linux/desktop_window.h"
#include "linux/host_dirs.h"

namespace tessaly::host::linux_backend {

inline constexpr std::string_view kStartUri = "tessaly://app/index.html";

struct MainWindowHandlers {
  // One message of the command channel; `send` delivers the reply, once, on the main thread.
  std::function<void(const nlohmann::json& message, std::function<void(nlohmann::json)> send)>
      onMessage;
  // An address the user's click sends to the system (already checked by externalScheme).
  std::function<void(const std::string& uri)> openExternally;
  // Runs once the window has been closed for good; the program ends then.
  std::function<void()> onClosed;
};

class MainWindow {
 public:
  // `bridgeScript` is core/page_bridge.h's script; empty, the page gets no bridge and runs as in a
  // browser.
  MainWindow(HostState& state, EmbeddedTable files, const HostDirs& dirs,
             std::string_view bridgeScript, MainWindowHandlers handlers);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window, focused, and starts loading `uri`.
  void open(std::string_view uri = kStartUri);

  // Un-minimises, shows and focuses the window, in this order.
  void show();
  bool visible() const;

  // Sends an event to the page's listeners (__TESSALY_HOST__.listen). Every host-to-page call
  // goes through here.
  void emitToPage(std::string_view event, const nlohmann::json& payload);

  // The window as the pinning model sees it, or why there is none.
  NativeWindow nativeWindow();

  // The window operations the page's title bar uses.
  Outcome<nlohmann::json> operate(WindowOperation operation);

  GtkWindow* window() const { return window_; }  // null once destroyed
  WebKitWebView* webView() const { return webView_; }

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager* manager, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void onDestroy(GtkWidget* widget, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);

  void serve(WebKitURISchemeRequest* request);
  bool decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow);

  HostState& state_;
  EmbeddedTable files_;
  MainWindowHandlers handlers_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webView_ = nullptr;
  std::unique_ptr<GtkDesktopWindow> desktopWindow_;
};

}  // namespace tessaly::host::linux_backend
