// tessaly-bare-webview: the yardstick the desktop program's memory is compared with. One GTK window
// of the program's default size holding one WebKitWebView on the same page, the interface's
// embedded files under tessaly://app/, with a persistent website-data directory, and nothing else:
// no page bridge, command channel, content policy, tray, hotkey, worker pool or HTTP client.
//
//   tessaly-bare-webview DATA_DIR     website data in DATA_DIR/webview, cache in DATA_DIR/cache
//
// TESSALY_PAGE_PROBE works as in the program (linux/page_probe.h), so that a benchmark can tell
// when the page has reached the state it measures. Runs until SIGTERM, SIGINT or the window closes.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/embedded_files.h"
#include "core/web_files.h"
#include "linux/page_probe.h"

namespace {

using namespace tessaly::host;

void serve(WebKitURISchemeRequest* request, gpointer) {
  Outcome<ServedFile> file =
      serveEmbedded(embeddedWebFiles(), webkit_uri_scheme_request_get_path(request));
  if (!file.ok()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, file.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(file.value().body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   std::string(file.value().contentType).c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "无法打开显示\n");
    return 1;
  }
  if (argc != 2 || *argv[1] == '\0') {
    std::fprintf(stderr, "用法：%s 数据目录\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string data = dir + "/webview";
  const std::string cache = dir + "/cache";
  for (const std::string* path : {&data, &cache}) {
    if (g_mkdir_with_parents(path->c_str(), 0700) != 0) {
      std::fprintf(stderr, "无法创建目录 %s\n", path->c_str());
      return 1;
    }
  }

  WebKitWebsiteDataManager* dataManager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(dataManager);
  g_object_unref(dataManager);
  webkit_web_context_register_uri_scheme(context, "tessaly", &serve, nullptr, nullptr);
  // As in the program: a secure scheme (IndexedDB, crypto.subtle) that module scripts may load
  // from.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tessaly");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tessaly");

  WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", contentManager, nullptr));
  if (const std::optional<std::string> probe = linux_backend::pageProbeScript()) {
    linux_backend::installPageProbe(contentManager, view, *probe);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, &quit, nullptr);
  g_unix_signal_add(SIGINT, &quit, nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "tessaly://app/index.html");
  gtk_main();

  g_object_unref(contentManager);
  g_object_unref(context);
  return 0;
}
