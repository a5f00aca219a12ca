// The main window: a frameless, transparent GTK window holding one web view that runs the
// interface from the embedded files under tessaly://app/, with the command channel and the page
// bridge installed.
//
// Everything here runs on the main thread (see main_thread.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/embedded_files.h"
#include "core/host_state.h"
#include "linux/host_dirs.h"

namespace tessaly::host::linux_backend {

inline constexpr std::string_view kStartUri = "tessaly://app/index.html";

class MainWindow {
 public:
  // `onClosed` runs once the window has been closed for good; the program ends then.
  MainWindow(HostState& state, EmbeddedTable files, const HostDirs& dirs,
             std::function<void()> onClosed);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window, focused, and starts loading `uri`.
  void open(std::string_view uri = kStartUri);

  // Sends an event to the page's listeners (__TESSALY_HOST__.listen). Every host-to-page call
  // goes through here.
  void emitToPage(std::string_view event, const nlohmann::json& payload);

  GtkWindow* window() const { return window_; }  // null once destroyed
  WebKitWebView* webView() const { return webView_; }

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager* manager, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void onDestroy(GtkWidget* widget, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self);

  void serve(WebKitURISchemeRequest* request);

  HostState& state_;
  EmbeddedTable files_;
  std::function<void()> onClosed_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webView_ = nullptr;
};

}  // namespace tessaly::host::linux_backend
