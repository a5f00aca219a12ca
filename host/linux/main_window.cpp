/*
 * Builds the main GTK window around a WebKit web view and links it to the host: embedded files are
 * served from the custom scheme, page messages arrive on a script-message channel with replies,
 * and events go out as evaluated JavaScript. The constructor wires each WebKit and GTK signal to a
 * static callback that takes `this` as user data and forwards to the instance. onDestroy clears
 * window_ and webView_, so later calls check them for null instead of touching destroyed widgets.
 * Navigation and response policies keep the view on the interface's own pages and hand
 * user-clicked outside links to openExternally.
 */
#include "linux/main_window.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "core/close_policy.h"
#include "core/content_policy.h"
#include "core/opener.h"
#include "core/page_bridge.h"
#include "linux/app_icon.h"
#include "linux/page_probe.h"

namespace tessaly::host::linux_backend {
namespace {

// The scheme registered with WebKit; kAppOrigin is the only origin under it that serve answers and
// the command channel accepts.
constexpr char kScheme[] = "tessaly";
constexpr std::string_view kAppOrigin = "tessaly://app/";

// The window's own title; the page's title never replaces it.
constexpr char kTitle[] = "Tessaly";
constexpr int kDefaultWidth = 1400;
constexpr int kDefaultHeight = 900;
// The minimums become GDK size hints, so the window manager keeps the window at least 900 by 600.
constexpr int kMinWidth = 900;
constexpr int kMinHeight = 600;

// Compact output with no indentation and non-ASCII left unescaped; an invalid byte becomes U+FFFD.
std::string dumpJson(const nlohmann::json& value) {
  // Replacing invalid UTF-8 instead of throwing: a reply must always reach the page.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void finishWithError(WebKitURISchemeRequest* request, const std::string& message) {
  // Every refusal uses the same not-found error code, whatever the cause.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Keeps the page's pending call alive until its answer is ready: the reply object and the
// JavaScript context it answers in, released once the answer is given.
class PendingReply {
 public:
  // Takes its own references on both objects so they outlive the signal handler that received the
  // message; the destructor drops them.
  PendingReply(JSCContext* context, WebKitScriptMessageReply* reply)
      : context_(JSC_CONTEXT(g_object_ref(context))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Only the first answer is delivered; later calls are ignored.
  void send(const nlohmann::json& answer) {
    if (sent_) return;
    sent_ = true;
    // The answer crosses to the page as JSON text parsed in the page's own context.
    JSCValue* value = jsc_value_new_from_json(context_, dumpJson(answer).c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
  bool sent_ = false;
};

// about:blank and about:srcdoc count as the interface's own, so empty and srcdoc frames load in
// place.
bool isAppUri(std::string_view uri) {
  return uri.starts_with(kAppOrigin) || uri == "about:blank" || uri == "about:srcdoc";
}

const char* terminationText(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "崩溃";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "内存超限";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "被终止";
  }
  // Reached for reasons the switch does not list.
  return "未知原因";
}

// The window closed to the tray is still the application: the page's reminder ringer and focus
// timer run on its timers. WebKit otherwise aligns the timers of a page it takes for hidden
// (window hidden or minimised) to whole seconds, so a 250 ms interval fires once a second; with
// this off they keep their own times. Animation frames still stop while hidden.
void keepTimersWhileHidden(WebKitSettings* settings) {
  constexpr std::string_view kHiddenPageTimerThrottling = "HiddenPageDOMTimerThrottling";
  bool found = false;
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // Every feature with a matching identifier is turned off; found records whether any was.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (webkit_feature_get_identifier(feature) == kHiddenPageTimerThrottling) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
      found = true;
    }
  }
  webkit_feature_list_unref(features);
  if (!found) {
    std::fprintf(stderr, "找不到 WebKit 功能 %s，窗口隐藏时界面的计时器可能变慢\n",
                 std::string(kHiddenPageTimerThrottling).c_str());
  }
}

}  // namespace

MainWindow::MainWindow(HostState& state, EmbeddedTable files, const HostDirs& dirs,
                       std::string_view bridgeScript, MainWindowHandlers handlers)
    : state_(state), files_(files), handlers_(std::move(handlers)) {
  // A persistent data manager: without base directories WebKit keeps IndexedDB and local storage
  // in memory, and the local database would be lost at every restart.
  WebKitWebsiteDataManager* dataManager =
      webkit_website_data_manager_new("base-data-directory", dirs.data.c_str(),
                                      "base-cache-directory", dirs.cache.c_str(), nullptr);
  // The context holds its own reference to the data manager, so the local one is dropped at once.
  context_ = webkit_web_context_new_with_website_data_manager(dataManager);
  g_object_unref(dataManager);

  // No destroy-notify: the callback data is this window, which unrefs the context in its
  // destructor.
  webkit_web_context_register_uri_scheme(context_, kScheme, &MainWindow::onSchemeRequest, this,
                                         nullptr);
  // Secure: the page gets a secure context (IndexedDB, crypto.subtle, WebAssembly streaming).
  // CORS-enabled: module scripts and fetch() may load from the scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  contentManager_ = webkit_user_content_manager_new();
  const std::string handlerSignal =
      "script-message-with-reply-received::" + std::string(kMessageHandlerName);
  // Connected with the handler's name as the signal detail, so only messages to that handler reach
  // onScriptMessage.
  g_signal_connect(contentManager_, handlerSignal.c_str(), G_CALLBACK(&MainWindow::onScriptMessage),
                   this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          contentManager_, std::string(kMessageHandlerName).c_str(), nullptr)) {
    std::fprintf(stderr, "无法注册命令通道 %s\n", std::string(kMessageHandlerName).c_str());
  }
  // Only the interface's own pages get the bridge.
  if (!bridgeScript.empty()) {
    // The script runs in the top frame only, before any page script, and only on addresses
    // matching this pattern.
    const char* allowList[] = {"tessaly://app/*", nullptr};
    WebKitUserScript* bridge = webkit_user_script_new(
        std::string(bridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
    webkit_user_content_manager_add_script(contentManager_, bridge);
    webkit_user_script_unref(bridge);
  }

  webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                          "user-content-manager", contentManager_, nullptr));
  const GdkRGBA transparent{0, 0, 0, 0};
  // Together with the RGBA window visual below, the view paints nothing where the page paints
  // nothing.
  webkit_web_view_set_background_color(webView_, &transparent);
  keepTimersWhileHidden(webkit_web_view_get_settings(webView_));
  // Any value, even an empty one, enables the inspector and the console echo.
  if (g_getenv("TESSALY_DEVTOOLS") != nullptr) {
    WebKitSettings* settings = webkit_web_view_get_settings(webView_);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  // The probe is installed only when pageProbeScript returns a script.
  if (const std::optional<std::string> probe = pageProbeScript()) {
    installPageProbe(contentManager_, webView_, *probe);
  }
  g_signal_connect(webView_, "web-process-terminated",
                   G_CALLBACK(&MainWindow::onWebProcessTerminated), this);
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(&MainWindow::onDecidePolicy), this);
  g_signal_connect(webView_, "create", G_CALLBACK(&MainWindow::onCreate), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, kTitle);
  GList* icons = nullptr;
  // Sizes that fail to render are left out; the window takes its own references, so the list and
  // its pixbufs are released right after.
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    if (GdkPixbuf* icon = renderAppIcon(size)) icons = g_list_append(icons, icon);
  }
  gtk_window_set_icon_list(window_, icons);
  g_list_free_full(icons, g_object_unref);
  // The interface draws its own title bar.
  gtk_window_set_decorated(window_, FALSE);
  // An RGBA visual and no painted background, so that the desktop shows through wherever the
  // page paints nothing (the pinned presentation relies on it).
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window_)));
  if (rgba != nullptr) {
    gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
  } else {
    std::fprintf(stderr, "屏幕不支持透明窗口，窗口背景将不透明\n");
  }
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  gtk_window_set_default_size(window_, kDefaultWidth, kDefaultHeight);
  GdkGeometry geometry{};
  geometry.min_width = kMinWidth;
  geometry.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webView_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&MainWindow::onDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::onDestroy), this);
  // Wraps window_ for the pinning code; onDestroy resets it together with window_.
  desktopWindow_ = std::make_unique<GtkDesktopWindow>(window_);
}

MainWindow::~MainWindow() {
  handlers_.onClosed = nullptr;  // being torn down is not the user closing the window
  // Destroying the window also destroys the web view it contains and runs onDestroy, which clears
  // the pointers.
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(contentManager_);
  g_object_unref(context_);
}

void MainWindow::open(std::string_view uri) {
  // show_all also makes the contained web view visible.
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(webView_));
  webkit_web_view_load_uri(webView_, std::string(uri).c_str());
}

void MainWindow::show() {
  if (window_ == nullptr) return;
  // Deiconify first so a minimised window comes back, not only a hidden one.
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

bool MainWindow::visible() const {
  return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_));
}

NativeWindow MainWindow::nativeWindow() {
  // Before realization the window has no GDK window, so the pinning code gets the kNoNativeWindow
  // failure instead of the wrapper.
  if (window_ == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window_))) {
    return NativeWindow::failure(std::string(kNoNativeWindow));
  }
  return NativeWindow::success(desktopWindow_.get());
}

Outcome<nlohmann::json> MainWindow::operate(WindowOperation operation) {
  using Answer = Outcome<nlohmann::json>;
  if (window_ == nullptr) return Answer::failure("主窗口已关闭");
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  // Read once before the switch; with no GDK window yet the state is empty, so IsFullscreen
  // answers false.
  const GdkWindowState state = native != nullptr ? gdk_window_get_state(native) : GdkWindowState(0);
  switch (operation) {
    case WindowOperation::Close:
      // A close request like the window manager's: the close policy decides.
      gtk_window_close(window_);
      break;
    case WindowOperation::Minimize:
      gtk_window_iconify(window_);
      break;
    case WindowOperation::ToggleMaximize:
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
      break;
    case WindowOperation::StartDragging: {
      // The pointer's current screen position becomes the drag origin, so a drag started from the
      // page's title bar moves the window from where the mouse is.
      GdkDevice* pointer = gdk_seat_get_pointer(
          gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_))));
      if (pointer == nullptr) return Answer::failure("没有指针设备，无法拖动窗口");
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      break;
    }
    case WindowOperation::IsMaximized:
      // The two queries answer a boolean; every other operation answers null JSON.
      return Answer::success(gtk_window_is_maximized(window_) == TRUE);
    case WindowOperation::IsFullscreen:
      return Answer::success((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    case WindowOperation::EnterFullscreen:
      gtk_window_fullscreen(window_);
      break;
    case WindowOperation::LeaveFullscreen:
      gtk_window_unfullscreen(window_);
      break;
  }
  return Answer::success(nullptr);
}

void MainWindow::emitToPage(std::string_view event, const nlohmann::json& payload) {
  if (webView_ == nullptr) return;
  // Both values go in as JSON literals: event "pinned" with payload {"on":true} gives
  // __dispatchEvent("pinned", {"on":true}). The guard makes the call a no-op on a page without the
  // bridge.
  const std::string script = "window.__TESSALY_HOST__ && window.__TESSALY_HOST__.__dispatchEvent(" +
                             dumpJson(std::string(event)) + ", " + dumpJson(payload) + ");";
  // No callback is passed, so the script's result and any error it raises are discarded.
  webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<MainWindow*>(self)->serve(request);
}

void MainWindow::serve(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(kAppOrigin) && uri != kAppOrigin.substr(0, kAppOrigin.size() - 1)) {
    finishWithError(request, "only tessaly://app/ is served");
    return;
  }
  // The path as it stands in the address, still percent-encoded; the lookup decodes it.
  Outcome<ServedFile> result = serveEmbedded(files_, webkit_uri_scheme_request_get_path(request));
  if (!result.ok()) {
    std::fprintf(stderr, "无法提供内嵌文件 %s：%s\n", std::string(uri).c_str(),
                 result.error().c_str());
    finishWithError(request, result.error());
    return;
  }
  // The body moves to the heap and is owned by the GBytes, whose free function deletes it when the
  // last reference goes.
  auto* body = new std::string(std::move(result.value().body));
  const std::string contentType(result.value().contentType);
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // The response keeps its own references to the stream, and the stream to the bytes, so both
  // local references are dropped here.
  g_bytes_unref(bytes);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // Every served file carries the interface's Content-Security-Policy.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean MainWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  JSCContext* context = jsc_value_get_context(value);
  // Starts as discarded, so a value with no JSON text ends up as the null message.
  nlohmann::json message = nlohmann::json::value_t::discarded;
  // Undefined, functions and cyclic objects have no JSON text; they are malformed messages.
  if (char* text = jsc_value_to_json(value, 0)) {
    message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  // A failed conversion can leave an exception set in the page's context; clearing it keeps it
  // from affecting later calls there.
  jsc_context_clear_exception(context);
  if (message.is_discarded()) message = nullptr;

  // Shared so the reply stays alive as long as any copy of the answer callback is held, possibly
  // after this handler returns; it is released when the last copy goes.
  auto pending = std::make_shared<PendingReply>(context, reply);
  const char* pageUri = self->webView_ ? webkit_web_view_get_uri(self->webView_) : nullptr;
  if (pageUri == nullptr || !std::string_view(pageUri).starts_with(kAppOrigin) ||
      !self->handlers_.onMessage) {
    // The refusal echoes the request's id when the message is an object with one: {"id":7,...}
    // gets {"id":7,"ok":false,...}; otherwise id is null.
    const nlohmann::json id =
        message.is_object() && message.contains("id") ? message["id"] : nlohmann::json();
    pending->send(
        {{"id", id}, {"ok", false}, {"error", "the command channel serves tessaly://app only"}});
    // Returning TRUE tells WebKit the reply is handled here, now or later through pending.
    return TRUE;
  }
  self->handlers_.onMessage(message, [pending](nlohmann::json answer) { pending->send(answer); });
  return TRUE;
}

gboolean MainWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // TRUE means the decision was made here; FALSE leaves it to WebKit's default.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return self->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return self->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // What the web view cannot show would become a download into a folder the user never
      // chose; files reach the disk only through the save dialog.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // Supported types are left to WebKit's default decision.
      return FALSE;
  }
  return FALSE;
}

bool MainWindow::decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* rawUri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = rawUri != nullptr ? rawUri : "";
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  // Ctrl or Shift held, or the middle mouse button (button 2), asks for a new window just as a
  // new-window action does.
  const bool wantsNewWindow = newWindow || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0 ||
                              webkit_navigation_action_get_mouse_button(action) == 2;
  // Returning false lets WebKit use its default, which loads the address in place.
  if (isAppUri(uri) && !wantsNewWindow) return false;  // the interface's own navigation
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  // Only the user's own click sends an address to the system; the page alone cannot.
  if (webkit_navigation_action_is_user_gesture(action) &&
      externalScheme(uri, OpenSource::LinkClick) && handlers_.openExternally) {
    // A plain click on an https link, for example, is ignored in the view and reaches
    // openExternally only if externalScheme accepts it for a link click.
    handlers_.openExternally(uri);
  }
  // Every address that is not loaded in place is ignored, whether or not it was handed on.
  return true;
}

GtkWidget* MainWindow::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // The interface has one window. Links that ask for a new one were sent to the system when
  // their navigation was decided.
  return nullptr;
}

gboolean MainWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // closeAction turns the close-to-quit setting and the pin state into one of three outcomes.
  switch (closeAction(self->state_.closeToQuit(), self->state_.windowPinned())) {
    case CloseAction::Ignore:
      // TRUE stops GTK's default handler, so the window stays.
      return TRUE;
    case CloseAction::Hide:
      gtk_widget_hide(GTK_WIDGET(self->window_));
      return TRUE;
    case CloseAction::Close:
      // FALSE lets GTK destroy the window, which runs onDestroy.
      return FALSE;
  }
  return FALSE;
}

void MainWindow::onDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Cleared first so any method called from the handlers below sees a closed window.
  self->window_ = nullptr;
  self->webView_ = nullptr;
  // The wrapper holds the destroyed window pointer, so it goes with it.
  self->desktopWindow_.reset();
  self->state_.windowDestroyed();
  if (self->handlers_.onClosed) self->handlers_.onClosed();
}

void MainWindow::onWebProcessTerminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer) {
  // A termination the API requested is left alone; crashes and memory-limit kills reload the
  // interface.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "网页进程意外结束（%s），重新加载界面\n", terminationText(reason));
  webkit_web_view_reload(view);
}

}  // namespace tessaly::host::linux_backend
