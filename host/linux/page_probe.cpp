/*
 * Reads a probe script named by an environment variable, injects it at document start into the
 * interface's top frame, and after each finished load reports what the promise in
 * window.__tessalyProbe resolves to. pageProbeScript has to produce the script before
 * installPageProbe is called with it. Each report is one tagged line on standard output.
 */
#include "linux/page_probe.h"

#include <glib.h>

namespace tessaly::host::linux_backend {
namespace {

// This is the body of an async function. Throwing when the promise is unset produces the error
// line instead of a printed null.
constexpr char kAwaitProbe[] =
    "if (!window.__tessalyProbe) throw new Error('the probe script set no window.__tessalyProbe');"
    "return await window.__tessalyProbe;";

void onProbeAnswered(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  // A null value means the function threw or the promise rejected. The error's message becomes the
  // line.
  if (value == nullptr) {
    std::printf("tessaly-probe-error: %s\n", error != nullptr ? error->message : "no value");
    g_clear_error(&error);
  } else {
    // An indent of 0 gives single-line JSON, so each value fits on one output line.
    char* json = jsc_value_to_json(value, 0);
    std::printf("tessaly-probe: %s\n", json != nullptr ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  // Flushing lets a reader on a pipe see each line immediately, not only when the process exits.
  std::fflush(stdout);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Other load events are ignored, so the probe is awaited once per finished load.
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kAwaitProbe, -1, nullptr, nullptr, nullptr,
                                                 nullptr, &onProbeAnswered, nullptr);
}

}  // namespace

std::optional<std::string> pageProbeScript(FILE* errors) {
  const char* path = g_getenv(kPageProbeVariable);
  // An empty value is treated the same as an unset one.
  if (path == nullptr || *path == '\0') return std::nullopt;
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path, &contents, &length, &error)) {
    std::fprintf(errors, "无法读取 %s 指定的页面探针：%s\n", kPageProbeVariable, error->message);
    g_error_free(error);
    return std::nullopt;
  }
  std::string script(contents, length);
  g_free(contents);
  return script;
}

void installPageProbe(WebKitUserContentManager* manager, WebKitWebView* view,
                      const std::string& script) {
  const char* allowList[] = {"tessaly://app/*", nullptr};
  WebKitUserScript* probe =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(manager, probe);
  // Once added, the manager holds its own reference, so the local one is released.
  webkit_user_script_unref(probe);
  g_signal_connect(view, "load-changed", G_CALLBACK(&onLoadChanged), nullptr);
}

}  // namespace tessaly::host::linux_backend
