// Helpers for the backend's tests on the virtual display: driving the main loop until something
// holds, running script in the page, running programs, and a loopback HTTP server on the main
// loop.
#pragma once

#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/page_bridge.h"
#include "core/web_files.h"
#include "linux/desktop_host.h"
#include "linux/host_dirs.h"

namespace tessaly::host::linux_backend::testing {

using nlohmann::json;
using namespace std::chrono_literals;

// Iterates the main context until `done` holds or the limit passes. The limit only guards against
// a hang; no test depends on how fast anything happens.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A ticking source, so that conditions polled from outside are looked at again even when
  // nothing else wakes the loop.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  g_source_remove(tick);
  return met;
}

struct ScriptResult {
  std::optional<json> value;  // set when the function returned
  std::string error;          // set when it threw or could not run
};

// Starts `body` as the body of an async function in the page, with `args` as its named arguments
// (texts, or JSON texts for other values); `done` gets what it returned, as JSON.
inline void startInPage(WebKitWebView* view, const std::string& body, const json& args,
                        std::function<void(ScriptResult)> done) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) {
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      g_variant_dict_insert_value(&dict, key.c_str(), g_variant_new_string(text.c_str()));
    }
  }
  auto* pending = new std::function<void(ScriptResult)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::function<void(ScriptResult)>> callback(
            static_cast<std::function<void(ScriptResult)>*>(data));
        ScriptResult result;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          result.error = error ? error->message : "no result";
          if (error) g_error_free(error);
        } else {
          if (jsc_value_is_undefined(value)) {
            result.value = nullptr;
          } else {
            char* text = jsc_value_to_json(value, 0);
            result.value = text ? json::parse(text, nullptr, false) : json();
            g_free(text);
          }
          g_object_unref(value);
        }
        (*callback)(std::move(result));
      },
      pending);
}

inline ScriptResult callInPage(WebKitWebView* view, const std::string& body,
                               const json& args = {}) {
  struct Pending {
    bool done = false;
    ScriptResult result;
  };
  auto pending = std::make_shared<Pending>();
  startInPage(view, body, args, [pending](ScriptResult r) {
    pending->result = std::move(r);
    pending->done = true;
  });
  if (!waitUntil([&] { return pending->done; })) pending->result.error = "timed out";
  return pending->result;
}

inline json callOk(WebKitWebView* view, const std::string& body, const json& args = {}) {
  ScriptResult r = callInPage(view, body, args);
  EXPECT_TRUE(r.value.has_value()) << r.error << "\nin: " << body;
  return r.value.value_or(json("<no value>"));
}

// What a page-side call of the host settled with.
inline constexpr char kSettle[] = R"JS(
  const settle = async (promise) => {
    try { return {ok: true, value: await promise}; }
    catch (e) { return {ok: false, name: e.name, message: e.message}; }
  };
)JS";

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program to its end, without the main loop.
inline ProgramRun run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProgramRun result;
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &wait, &error)) {
    ADD_FAILURE() << "cannot run " << argv[0] << ": " << error->message;
    g_error_free(error);
    return result;
  }
  result.out = out ? out : "";
  result.err = err ? err : "";
  g_free(out);
  g_free(err);
  result.status = g_spawn_check_wait_status(wait, nullptr) ? 0 : WEXITSTATUS(wait);
  return result;
}

// A loopback HTTP server on the main context. `respond` answers each request; it may pause the
// message to answer later or never.
class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };
  using Respond = std::function<void(SoupServerMessage* msg, const Request& request)>;

  explicit LoopbackServer(Respond respond) : respond_(std::move(respond)) {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
          auto* server = static_cast<LoopbackServer*>(self);
          Request request;
          request.method = soup_server_message_get_method(msg);
          request.path = path;
          GUri* uri = soup_server_message_get_uri(msg);
          if (const char* query = g_uri_get_query(uri)) request.query = query;
          SoupMessageHeadersIter iter;
          soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
          const char* name = nullptr;
          const char* value = nullptr;
          while (soup_message_headers_iter_next(&iter, &name, &value)) {
            request.headers.emplace_back(name, value);
          }
          SoupMessageBody* body = soup_server_message_get_request_body(msg);
          if (body->data != nullptr) request.body.assign(body->data, body->length);
          server->requests.push_back(request);
          server->respond_(msg, request);
        },
        this, nullptr);
    GError* error = nullptr;
    // Every address, so that a request that should have been refused would be answered.
    if (!soup_server_listen_all(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    GSList* uris = soup_server_get_uris(server_);
    port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~LoopbackServer() { g_object_unref(server_); }

  static void reply(SoupServerMessage* msg, int status, const std::string& type,
                    const std::string& body) {
    soup_message_headers_append(soup_server_message_get_response_headers(msg),
                                "Access-Control-Allow-Origin", "*");
    soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
    soup_server_message_set_status(msg, status, nullptr);
  }

  int port = 0;
  std::vector<Request> requests;

 private:
  Respond respond_;
  SoupServer* server_ = nullptr;
};

}  // namespace tessaly::host::linux_backend::testing

namespace tessaly::host::linux_backend::testing {

// A file table with one empty page and the web build's bridge script, for tests of the host that
// must not race the interface's own start-up (which sends its close and hotkey preferences as soon
// as it runs).
inline EmbeddedTable blankPage() {
  static const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tessaly</title></head>"
      "<body></body></html>";
  static const std::vector<std::uint8_t> compressed = [] {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(page.size()));
    size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                          page.size(), reinterpret_cast<const std::uint8_t*>(page.data()), &size,
                          out.data());
    out.resize(size);
    return out;
  }();
  static const std::vector<EmbeddedFile> files = [] {
    std::vector<EmbeddedFile> table = {{"/index.html", compressed}};
    for (const EmbeddedFile& file : embeddedWebFiles()) {
      if (file.path == "/" + std::string(kPageBridgeFile)) table.push_back(file);
    }
    return table;
  }();
  return files;
}

// The desktop host on the virtual display, with its start-up messages captured.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool displayOpen = gtk_init_check(nullptr, nullptr);
    ASSERT_TRUE(displayOpen) << "no display; run through run_display_test.sh";
    // Never the user's own files: the wrapper points the data, config and cache folders at a
    // directory of its own.
    const char* scratch = g_getenv("TESSALY_HOST_DATA_DIR");
    ASSERT_NE(scratch, nullptr) << "run through run_display_test.sh";
    ASSERT_TRUE(std::string(g_get_user_config_dir()).starts_with(scratch));
    ASSERT_TRUE(std::string(g_get_user_data_dir()).starts_with(scratch));
    scratch_ = scratch;
    dirs_ = hostDirs();
    prepareHostDirs(dirs_);
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
  }

  void TearDown() override {
    host_.reset();
    if (errors_ != nullptr) std::fclose(errors_);
  }

  // Starts the host on `uri` of `files` and waits until the page has loaded.
  void startHost(std::string_view uri = kStartUri, EmbeddedTable files = embeddedWebFiles()) {
    DesktopHostOptions options;
    options.files = files;
    options.dirs = dirs_;
    options.startUri = std::string(uri);
    options.quit = [this](int status) { quits_.push_back(status); };
    options.errors = errors_;
    host_ = std::make_unique<DesktopHost>(state_, options);
    host_->start();
    ASSERT_NE(host_->window(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
      const char* at = webkit_web_view_get_uri(view());
      return at != nullptr && !webkit_web_view_is_loading(view()) &&
             webkit_web_view_get_estimated_load_progress(view()) == 1.0;
    })) << "page did not load: "
        << uri;
    ASSERT_TRUE(waitUntil([&] {
      const ScriptResult r = callInPage(view(), "return typeof window.__TESSALY_HOST__;");
      return r.value == json("object");
    }));
  }

  std::string startupErrors() {
    std::fflush(errors_);
    std::rewind(errors_);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, errors_) != nullptr) text += buffer;
    return text;
  }

  MainWindow& window() { return *host_->window(); }
  GtkWindow* gtkWindow() { return host_->window()->window(); }
  WebKitWebView* view() { return host_->window()->webView(); }

  std::string scratch_;
  HostState state_;
  HostDirs dirs_;
  FILE* errors_ = nullptr;
  std::vector<int> quits_;
  std::unique_ptr<DesktopHost> host_;
};

}  // namespace tessaly::host::linux_backend::testing
