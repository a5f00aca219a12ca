/*
 * Drives a live main window through the shared test host and checks it from inside the page, by
 * running scripts in the web view and comparing their JSON results with values computed here. It
 * covers the window's look and size limits, the command channel and its error replies, the serving
 * of embedded files and routes under the content policy, host-to-page events, and storage kept
 * across a restart. Most tests start with openAt, then poll with waitUntil, because page loads,
 * resizes and replies arrive asynchronously on the main loop. The last two tests check the
 * main-thread queue and the host directories without a window.
 */
#include "linux/main_window.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/content_policy.h"
#include "core/embedded_files.h"
#include "core/web_files.h"
#include "linux/host_dirs.h"
#include "linux/main_thread.h"
#include "linux/test_support.h"
#include "shell/asset_path.h"

namespace tessaly::host::linux_backend {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace testing;

// Hashes bytes by XOR-ing each one into the state and then multiplying, with unsigned 32-bit
// wrap-around. Comparing this hash with the page's hash of a fetched body checks every byte
// without sending whole files back through JSON.
std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

// The JavaScript twin of fnv1a above.
constexpr char kHashFunction[] = R"JS(
  const fnv1a = (buffer) => {
    let h = 2166136261;
    for (const b of new Uint8Array(buffer)) h = Math.imul(h ^ b, 16777619) >>> 0;
    return h;
  };
)JS";

// Exists only to give the window tests a start helper that defaults to the interface's first page.
class MainWindowTest : public HostTest {
 protected:
  void openAt(std::string_view uri = kStartUri) { startHost(uri); }
};

// Checks the frameless, transparent setup, the default size and the minimum size, in that order,
// on one window.
TEST_F(MainWindowTest, WindowIsFramelessTransparentAndKeepsItsMinimumSize) {
  openAt();
  GtkWindow* window = gtkWindow();
  EXPECT_STREQ(gtk_window_get_title(window), "Tessaly");
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)));
  ASSERT_NE(rgba, nullptr) << "the test display offers no RGBA visual";
  EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(window)), rgba);
  EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(window)));
  // Starts fully opaque, so the alpha check passes only if the getter really wrote a transparent
  // colour.
  GdkRGBA background{1, 1, 1, 1};
  webkit_web_view_get_background_color(view(), &background);
  EXPECT_EQ(background.alpha, 0.0);

  // Focus arrives through the window manager after showing, so it is polled rather than read once.
  EXPECT_TRUE(waitUntil([&] { return gtk_window_is_active(window) == TRUE; }))
      << "the window did not take the focus";
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1400);
  EXPECT_EQ(height, 900);

  // A resize above the minimum is honoured exactly; one below it stops at the minimum.
  gtk_window_resize(window, 1000, 700);
  // The resize is asynchronous, so the size is polled until the exact 1000 × 700 appears.
  EXPECT_TRUE(waitUntil([&] {
    gtk_window_get_size(window, &width, &height);
    return width == 1000 && height == 700;
  })) << width
      << "x" << height;
  gtk_window_resize(window, 400, 300);
  // Waits for any change from 1000 wide; the clamped size is then expected to be exactly the 900 ×
  // 600 minimum.
  waitUntil([&] {
    gtk_window_get_size(window, &width, &height);
    return width != 1000;
  });
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);
}

// Runs valid, invalid and unknown commands through the page bridge, checking that only the valid
// calls change the close-to-quit flag.
TEST_F(MainWindowTest, PageSetsCloseToQuitThroughTheChannel) {
  openAt();
  EXPECT_EQ(callOk(view(),
                   "return await window.__TESSALY_HOST__.invoke('set_close_to_quit', "
                   "{enabled: true});"),
            json(nullptr));
  EXPECT_TRUE(state_.closeToQuit());

  // Reports how the invoke promise settled instead of letting a rejection fail callOk; `method`
  // and `params` come from the named values passed to callOk, with params sent as JSON text and
  // parsed in the page.
  const std::string rejected = R"JS(
    try {
      await window.__TESSALY_HOST__.invoke(method, JSON.parse(params));
      return {settled: 'resolved'};
    } catch (e) {
      return {settled: 'rejected', isError: e instanceof Error, message: e.message};
    })JS";
  EXPECT_EQ(callOk(view(), rejected,
                   {{"method", "set_close_to_quit"}, {"params", json{{"enabled", "yes"}}.dump()}}),
            (json{{"settled", "rejected"},
                  {"isError", true},
                  {"message",
                   "invalid args `enabled` for command `set_close_to_quit`: expected a boolean"}}));
  // The non-boolean argument was rejected, so the earlier true still holds.
  EXPECT_TRUE(state_.closeToQuit());

  EXPECT_EQ(callOk(view(),
                   "return await window.__TESSALY_HOST__.invoke('set_close_to_quit', "
                   "{enabled: false});"),
            json(nullptr));
  EXPECT_FALSE(state_.closeToQuit());

  EXPECT_EQ(
      callOk(view(), rejected, {{"method", "xyz"}, {"params", "{}"}}),
      (json{{"settled", "rejected"}, {"isError", true}, {"message", "command xyz not found"}}));
  // This command is rejected on this platform with a fixed message, and the flag is left
  // untouched.
  EXPECT_EQ(
      callOk(view(), rejected,
             {{"method", "download_update_apk"}, {"params", R"({"url": "https://x/a.apk"})"}}),
      (json{{"settled", "rejected"}, {"isError", true}, {"message", "应用内下载仅 Android 支持"}}));
  EXPECT_FALSE(state_.closeToQuit());
}

// Posts raw values straight to the message handler, skipping the bridge, so the host's envelope
// checks are what gets tested.
TEST_F(MainWindowTest, MalformedMessagesAreAnsweredNotFatal) {
  openAt();
  const json replies = callOk(view(), R"JS(
    const channel = window.webkit.messageHandlers.tessaly;
    const post = async (message) => {
      try { return await channel.postMessage(message); } catch (e) { return {threw: String(e)}; }
    };
    return [
      await post('set_close_to_quit'),
      await post(42),
      await post({id: 1, params: {enabled: true}}),
      await post({id: 2, method: 7, params: {enabled: true}}),
      await post({method: 'set_close_to_quit', params: {enabled: true}}),
      await post({id: 3, method: 'set_close_to_quit', params: [true]}),
      await post({id: 4, method: 'set_close_to_quit', params: {enabled: true}}),
    ];)JS");
  ASSERT_TRUE(replies.is_array()) << replies.dump();
  ASSERT_EQ(replies.size(), 7u) << replies.dump();
  // Covers the first six replies. Defaults of true for "ok" and an empty string for "error" make a
  // reply missing either field fail. Index 5 has a well-formed envelope with array params, so it
  // fails as invalid arguments rather than as malformed.
  for (std::size_t i = 0; i + 1 < replies.size(); ++i) {
    SCOPED_TRACE(replies[i].dump());
    EXPECT_EQ(replies[i].value("ok", true), false);
    EXPECT_TRUE(replies[i].value("error", "").starts_with(i == 5 ? "invalid args" : "malformed"));
  }
  // The channel still works afterwards, and only the well-formed message changed anything.
  EXPECT_EQ(replies[6], (json{{"id", 4}, {"ok", true}, {"value", nullptr}}));
  EXPECT_TRUE(state_.closeToQuit());
}

// A path that names no file, such as /notes, must come back as index.html with the same type and
// content policy, so deep links and reloads land in the interface.
TEST_F(MainWindowTest, RoutesServeIndexWithThePolicy) {
  openAt("tessaly://app/notes");
  WebKitWebResource* main = webkit_web_view_get_main_resource(view());
  ASSERT_NE(main, nullptr);
  WebKitURIResponse* response = webkit_web_resource_get_response(main);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(webkit_uri_response_get_status_code(response), 200u);
  EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/html");

  // Compares each route's text, type and policy header with those of /index.html; the trailing
  // slash and the nested paths check that routing does not depend on path shape.
  const json page = callOk(view(), R"JS(
    const get = async (path) => {
      const r = await fetch(path);
      return {text: await r.text(), type: r.headers.get('content-type'),
              policy: r.headers.get('content-security-policy')};
    };
    const index = await get('/index.html');
    return {
      path: location.pathname,
      bridge: typeof window.__TESSALY_HOST__?.invoke,
      routes: await Promise.all(['/notes', '/notes/', '/calendar/2025-01', '/settings/display']
          .map(async (p) => { const r = await get(p); return r.text === index.text &&
                                                            r.type === index.type &&
                                                            r.policy === index.policy; })),
      type: index.type,
      policy: index.policy,
      // The document loaded at the route is under the policy too.
      evalBlocked: (() => { try { eval('1'); return false; } catch (e) { return e.name === 'EvalError'; } })(),
    };)JS");
  EXPECT_EQ(page["path"], "/notes");
  EXPECT_EQ(page["bridge"], "function");
  EXPECT_EQ(page["routes"], json::array({true, true, true, true}));
  EXPECT_EQ(page["type"], "text/html; charset=utf-8");
  EXPECT_EQ(page["policy"], std::string(kContentSecurityPolicy));
  EXPECT_EQ(page["evalBlocked"], true);
}

// Decompresses each embedded file here, then fetches it from the page; status, length, hash and
// content type must all match for every file.
TEST_F(MainWindowTest, EveryEmbeddedFileIsServedWholeWithItsType) {
  openAt();
  json expected = json::array();
  json paths = json::array();
  for (const EmbeddedFile& file : embeddedWebFiles()) {
    const auto body = brotliDecompress(file.compressed);
    ASSERT_TRUE(body.has_value()) << file.path;
    paths.push_back(file.path);
    expected.push_back({{"path", file.path},
                        {"status", 200},
                        {"size", body->size()},
                        {"hash", fnv1a(*body)},
                        {"type", shell::contentTypeFor(file.path)}});
  }
  // Keeps an empty table from passing as a vacuous match.
  ASSERT_FALSE(paths.empty());
  // Encodes each path segment on its own, keeping the slashes, so names with spaces or non-ASCII
  // characters reach the scheme handler intact.
  const json served = callOk(view(), std::string(kHashFunction) + R"JS(
    const out = [];
    for (const path of JSON.parse(paths)) {
      const r = await fetch(path.split('/').map(encodeURIComponent).join('/'));
      const bytes = await r.arrayBuffer();
      out.push({path, status: r.status, size: bytes.byteLength, hash: fnv1a(bytes),
                type: r.headers.get('content-type')});
    }
    return out;)JS",
                             {{"paths", paths.dump()}});
  EXPECT_EQ(served, expected);
}

// The icons and the manifest the browser build names are in the program, served as what they
// are; the sign-in page's logo is a picture, not the interface's page.
TEST_F(MainWindowTest, TheIconsAndTheManifestAreEmbeddedAndServedAsThemselves) {
  // Lists the expected files; a nonzero size marks a square PNG whose width and height are both
  // checked.
  const struct {
    std::string_view path;
    std::string_view type;
    int size;  // the PNG's width and height; 0 for other files
  } files[] = {
      {"/apple-touch-icon.png", "image/png", 180},
      {"/icon-192.png", "image/png", 192},
      {"/icon-512.png", "image/png", 512},
      {"/icon.svg", "image/svg+xml", 0},
      {"/site.webmanifest", "application/manifest+json", 0},
  };
  for (const auto& file : files) {
    bool embedded = false;
    // ORs over the whole table, so the file counts as embedded if any entry has its path.
    for (const EmbeddedFile& entry : embeddedWebFiles()) embedded |= entry.path == file.path;
    EXPECT_TRUE(embedded) << file.path << " is not among the embedded files";
  }

  // Opens at the sign-in route, whose logo is one of these files.
  openAt("tessaly://app/login");
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    // When the first eight bytes match the table, the body is read as PNG and width and height are
    // taken as big-endian words at offsets 16 and 20. Otherwise the first four non-blank
    // characters are returned.
    const json served = callOk(view(), R"JS(
      const r = await fetch(path);
      const bytes = new Uint8Array(await r.arrayBuffer());
      const text = new TextDecoder().decode(bytes);
      const png = [137, 80, 78, 71, 13, 10, 26, 10].every((b, i) => bytes[i] === b);
      const view = new DataView(bytes.buffer);
      return {status: r.status, type: r.headers.get('content-type'),
              size: png ? [view.getUint32(16), view.getUint32(20)] : null,
              head: png ? '' : text.trimStart().slice(0, 4)};)JS",
                               {{"path", file.path}});
    EXPECT_EQ(served["status"], 200);
    EXPECT_EQ(served["type"], file.type);
    if (file.size > 0) {
      EXPECT_EQ(served["size"], json::array({file.size, file.size}));
    } else {
      const std::string head = served["head"].is_string() ? served["head"].get<std::string>() : "";
      // An SVG must open with "<svg" and the manifest with "{", which shows the route fallback did
      // not send back the HTML page instead.
      EXPECT_TRUE(head.starts_with(file.path.ends_with(".svg") ? "<svg" : "{")) << head;
    }
  }
  // Checks that the image finished loading with real pixels, not just that the element exists.
  const auto logoShown = [&] {
    return callOk(view(), R"JS(
      const logo = document.querySelector('img.login__icon');
      return !!logo && logo.complete && logo.naturalWidth > 0;)JS") == true;
  };
  EXPECT_TRUE(waitUntil(logoShown)) << "the sign-in page's logo did not load";
}

// The month grid fits the window at its default and its minimum size: no scrolling anywhere, the
// last row whole in sight, also with a day of more tasks than a cell can show. The page is signed
// in from saved state, with tasks in its local database, as a device that has synchronised.
TEST_F(MainWindowTest, TheMonthGridFitsTheWindowAtTheDefaultAndTheMinimumSize) {
  // A website-data folder of its own: the signed-in page's database must not meet the other
  // tests of this run, which share the run's folder.
  dirs_.data += "-month-grid";
  // Both paths get the suffix and prepareHostDirs runs again before openAt, so the host starts on
  // the separate folders.
  dirs_.cache += "-month-grid";
  prepareHostDirs(dirs_);
  openAt();
  // Takes today's date from the page's own clock and time zone, so the stored tasks fall in the
  // cell the page marks as today.
  const json today = callOk(view(), R"JS(
    const d = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;)JS");
  ASSERT_TRUE(today.is_string());
  // Stores a session in localStorage, which the page reads at start, so the reload below opens
  // signed in.
  callOk(view(), R"JS(
    localStorage.setItem('calendar.deviceId', '6f1c2a4e-8b7d-4c3a-9e5f-1a2b3c4d5e6f');
    localStorage.setItem('calendar.auth', JSON.stringify({
      userId: 'layout-user', username: 'layout', email: 'layout@example.cn', role: 'user',
      deviceId: 'd1', accessToken: 'access', refreshToken: 'refresh'}));
    return null;)JS");
  // Signed in, the page opens its local database; then it is given a full day and reloaded.
  callOk(view(), "location.reload(); return null;");
  // Uses callInPage rather than callOk, so a script run while the page is still reloading yields
  // no value and is simply retried.
  const auto onCalendar = [&] {
    const ScriptResult r = callInPage(view(), R"JS(
      const databases = await indexedDB.databases();
      return !!document.querySelector('.cal-page') &&
             databases.some((d) => d.name === 'calendar-local');)JS");
    return r.value == json(true);
  };
  ASSERT_TRUE(waitUntil(onCalendar)) << "the saved session did not open the calendar";
  // Writes the owner, a sync time and ten tasks for today into the page's own database, then
  // reloads, so the grid is drawn from the saved data.
  EXPECT_EQ(callOk(view(), R"JS(
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('calendar-local');
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction(['meta', 'tasks'], 'readwrite');
      tx.objectStore('meta').put({key: 'auth_user_id', value: 'layout-user'});
      tx.objectStore('meta').put({key: 'lastSyncAt', value: String(Date.now())});
      for (let i = 0; i < 10; i++) {
        tx.objectStore('tasks').put({
          id: `busy-${i}`, user_id: 'layout-user', created_at: i, updated_at: i,
          deleted_at: null, sub_account_id: null, date: today,
          content: `一件很长很长的事情第${i + 1}件`, completed: false, sort_order: 0,
          postpone_count: 0, recurrence: '', count: null, finished: false, priority: '',
          time: '', subtasks: [], tags: []});
      }
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
    location.reload();
    return 'stored';)JS",
                   {{"today", today}}),
            "stored");

  // Reports layout facts when the grid and today's overflow marker are present. Otherwise it
  // clicks the month button once the narrow layout shows and returns without "more", so the caller
  // keeps polling.
  const std::string measure = R"JS(
    const grid = document.querySelector('[role="grid"][aria-label="月视图"]');
    const more = document.querySelector(`.cal-month [data-date="${today}"] .cal-cell__more`);
    if (!grid || !more) {
      // The narrow layout opens on the day panel; its "月历" shows the month grid.
      const month = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '月历');
      if (!grid && month) month.click();
      return {width: innerWidth, page: location.pathname,
              placeholder: !!document.querySelector('.cal-month--placeholder')};
    }
    const cells = [...grid.querySelectorAll('[role="gridcell"]')];
    const content = document.querySelector('.root__content');
    const bar = document.querySelector('.root__bottom-bar');
    const cell = more.closest('[role="gridcell"]').getBoundingClientRect();
    const lastRowBottom = Math.max(...cells.map((c) => c.getBoundingClientRect().bottom));
    const visibleBottom = bar ? bar.getBoundingClientRect().top : innerHeight;
    return {
      width: innerWidth,
      more: more.textContent,
      documentFits: document.documentElement.scrollHeight <= innerHeight,
      contentFits: content.scrollHeight <= content.clientHeight,
      lastRowInSight: lastRowBottom <= visibleBottom && lastRowBottom <= grid.getBoundingClientRect().bottom,
      moreInCell: more.getBoundingClientRect().bottom <= cell.bottom + 0.5,
      at: {lastRowBottom, visibleBottom, innerHeight,
           documentHeight: document.documentElement.scrollHeight,
           content: [content.scrollHeight, content.clientHeight]},
    };)JS";
  // Polls until the page reports the expected width together with the marker, so the measurements
  // come from a layout that has caught up with the window's size.
  const auto fitsAt = [&](int width, int height) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    json fit;
    ASSERT_TRUE(waitUntil([&] {
      const ScriptResult r = callInPage(view(), measure, {{"today", today}});
      if (!r.value || !r.value->is_object()) return false;
      fit = *r.value;
      return fit["width"] == width && fit.contains("more");
    })) << "the page never showed the month grid with the full day at this width: "
        << fit.dump();
    // With ten tasks stored, a count of seven more means three entries fit in the cell.
    EXPECT_EQ(fit["more"], "+7 更多");
    // The 0.5 px allowance in moreInCell absorbs subpixel rounding of the marker's bottom edge.
    for (const char* holds : {"documentFits", "contentFits", "lastRowInSight", "moreInCell"}) {
      EXPECT_EQ(fit[holds], true) << holds << ": " << fit["at"].dump();
    }
  };

  // Confirms the window is still at its default size before the first measurement.
  int width = 0, height = 0;
  gtk_window_get_size(gtkWindow(), &width, &height);
  ASSERT_EQ(width, 1400);
  ASSERT_EQ(height, 900);
  fitsAt(1400, 900);

  // Asked for less than the minimum, the window stops at 900 × 600.
  gtk_window_resize(gtkWindow(), 400, 300);
  // Waits for the clamp to the minimum, then measures again at that size.
  ASSERT_TRUE(waitUntil([&] {
    gtk_window_get_size(gtkWindow(), &width, &height);
    return width == 900 && height == 600;
  })) << width
      << "x" << height;
  fitsAt(900, 600);
}

// Waits for the page to set the core version attribute once its core runs, then checks that eval
// still fails under the same policy.
TEST_F(MainWindowTest, WebAssemblyCoreRunsUnderThePolicyAndEvalDoesNot) {
  openAt();
  std::string version;
  waitUntil([&] {
    const ScriptResult r =
        callInPage(view(), "return document.documentElement.dataset.coreVersion ?? '';");
    if (r.value && r.value->is_string()) version = r.value->get<std::string>();
    return !version.empty();
  });
  EXPECT_FALSE(version.empty()) << "the page never showed the core version";
  EXPECT_EQ(
      callOk(view(), "try { eval('1 + 1'); return 'evaluated'; } catch (e) { return e.name; }"),
      "EvalError");
}

TEST_F(MainWindowTest, PageReachesLoopbackOverHttpAndNothingOutsideThePolicy) {
  LoopbackServer server([](SoupServerMessage* msg, const LoopbackServer::Request&) {
    LoopbackServer::reply(msg, 200, "text/plain", "pong");
  });
  ASSERT_NE(server.port, 0);
  openAt();
  const std::string port = std::to_string(server.port);
  const json results = callOk(view(), R"JS(
    const get = async (url) => {
      try { const r = await fetch(url); return `${r.status} ${await r.text()}`; }
      catch (e) { return e.name; }
    };
    return [await get(`http://127.0.0.1:${port}/ping`), await get(`http://localhost:${port}/ping`),
            await get(`http://127.0.0.2:${port}/ping`)];)JS",
                              {{"port", port}});
  EXPECT_EQ(results, json::array({"200 pong", "200 pong", "TypeError"}));
  // Two requests shows the blocked fetch was stopped before the network, not refused by the
  // server.
  EXPECT_EQ(server.requests.size(), 2u) << "a request outside the policy reached the server";
}

TEST_F(MainWindowTest, EventsReachListenersUntilTheyUnlisten) {
  openAt();
  // Registers two listeners on one event and one on another; only the first returns a handle that
  // is kept.
  callOk(view(), R"JS(
    window.received = [];
    window.stop = window.__TESSALY_HOST__.listen('quick-add', (p) => received.push(['a', p]));
    window.__TESSALY_HOST__.listen('quick-add', (p) => received.push(['b', p]));
    window.__TESSALY_HOST__.listen('other', (p) => received.push(['other', p]));
    return null;)JS");
  window().emitToPage("quick-add", nullptr);
  // The quote and the closing script tag check that the payload is escaped on its way into the
  // page, not spliced in as raw script.
  window().emitToPage("quick-add", json{{"text", "引号\" 和 </script>"}});
  json received;
  // Four entries, one per listener for each of the two emits, means both events arrived; the
  // "other" listener must stay silent.
  waitUntil([&] {
    received = callOk(view(), "return window.received;");
    return received.size() >= 4;
  });
  EXPECT_EQ(received, json::parse(R"([["a", null], ["b", null],
                                      ["a", {"text": "引号\" 和 </script>"}],
                                      ["b", {"text": "引号\" 和 </script>"}]])"));

  // Unlistens listener a only, so the next emit must reach b alone.
  callOk(view(), "window.stop(); window.received = []; return null;");
  window().emitToPage("quick-add", 1);
  waitUntil([&] { return !callOk(view(), "return window.received;").empty(); });
  EXPECT_EQ(callOk(view(), "return window.received;"), json::parse(R"([["b", 1]])"));
}

// Writes localStorage and a database of the test's own, destroys the host, checks the data folder,
// then reads both back in a new host.
TEST_F(MainWindowTest, StorageSurvivesARestart) {
  openAt();
  // A database of the test's own: the page opens its local database at every start, at the
  // schema's version, before this script runs.
  EXPECT_EQ(callOk(view(), R"JS(
    localStorage.setItem('calendar.displaySettings', '{"fontSize":16}');
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('storage-check', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('tasks', {keyPath: 'id'});
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction('tasks', 'readwrite');
      tx.objectStore('tasks').put({id: 't1', title: '买菜'});
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
    return 'stored';)JS"),
            "stored");
  // Destroys the host and its window so the web view releases its storage before the folder is
  // inspected and a new host starts.
  host_.reset();
  // Kept in the host's own directory, not in WebKit's default one.
  GDir* kept = g_dir_open(dirs_.data.c_str(), 0, nullptr);
  ASSERT_NE(kept, nullptr) << dirs_.data;
  // g_dir_read_name returns null for an empty folder, so a non-null entry shows something was
  // written there.
  EXPECT_NE(g_dir_read_name(kept), nullptr) << dirs_.data << " is empty";
  g_dir_close(kept);

  openAt();
  EXPECT_EQ(callOk(view(), R"JS(
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('storage-check', 1);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    const task = await new Promise((resolve, reject) => {
      const get = db.transaction('tasks').objectStore('tasks').get('t1');
      get.onsuccess = () => resolve(get.result);
      get.onerror = () => reject(get.error);
    });
    return {setting: localStorage.getItem('calendar.displaySettings'), task};)JS"),
            (json{{"setting", R"({"fontSize":16})"}, {"task", {{"id", "t1"}, {"title", "买菜"}}}}));
}

// The countdown share picture draws its category mark as a colour emoji: the font list must reach
// a font with colour glyphs in the web view, or the mark comes out in the fill colour. The glyph is
// filled black on white, so any strongly coloured pixel can only come from the font itself.
TEST_F(MainWindowTest, TheSharePicturesEmojiIsDrawnInColour) {
  // Starts the host with blankPage() as the second argument, as this check only needs a canvas.
  startHost(kStartUri, blankPage());
  // Inked counts pixels darker than near-white; coloured counts pixels whose channels differ by
  // more than 80, which black-on-white drawing cannot produce.
  const json drawn = callOk(view(), R"JS(
    // Must match EMOJI (and SANS within it) in web/src/countdowns/shareImage.ts.
    const EMOJI = '"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji", system-ui, ' +
        '"PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", sans-serif';
    const size = 256;
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const surface = canvas.getContext('2d');
    surface.fillStyle = '#ffffff';
    surface.fillRect(0, 0, size, size);
    surface.font = `128px ${EMOJI}`;
    surface.textAlign = 'center';
    surface.textBaseline = 'middle';
    surface.fillStyle = '#000000';
    surface.fillText('🎂', size / 2, size / 2);
    const pixels = surface.getImageData(0, 0, size, size).data;
    let inked = 0, coloured = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (Math.min(r, g, b) < 240) inked++;
      if (Math.max(r, g, b) - Math.min(r, g, b) > 80) coloured++;
    }
    return {font: surface.font, inked, coloured};)JS");
  ASSERT_TRUE(drawn.is_object()) << drawn.dump();
  // A glyph of 128 px covers thousands of pixels; a tenth of that is no stray fringe.
  EXPECT_GT(drawn["inked"].get<int>(), 2000) << "nothing was drawn: " << drawn.dump();
  EXPECT_GT(drawn["coloured"].get<int>(), 1000)
      << "the emoji came out grey or black, so no colour emoji font was used: " << drawn.dump();
}

// Posts work from a worker thread and checks it runs later, on the thread that runs the test.
TEST(MainThread, WorkFromAnotherThreadRunsOnTheMainThread) {
  const std::thread::id mainId = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  // The worker only queues the work; it ends after the call and is joined, so the test thread
  // cannot have run anything yet.
  std::thread worker([&] {
    runOnMainThread([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran.load()) << "ran before the main loop looked at it";
  // The work can only run once waitUntil gives the main loop a turn. The atomic store after
  // writing ranOn makes that id visible here once ran reads true.
  EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
  EXPECT_EQ(ranOn, mainId);
}

// Saves the data-directory variable, reads the directories with and without it, and restores it
// before any check.
TEST(HostDirs, TheTestDirectoryReplacesTheUsersDirectories) {
  const char* saved = g_getenv("TESSALY_HOST_DATA_DIR");
  const std::string previous = saved ? saved : "";
  // With the override set, both directories are placed under the given folder.
  g_setenv("TESSALY_HOST_DATA_DIR", "/tmp/tessaly-x", TRUE);
  const HostDirs overridden = hostDirs();
  g_unsetenv("TESSALY_HOST_DATA_DIR");
  const HostDirs user = hostDirs();
  // When the variable was not set before, it stays unset after the unset call above.
  if (saved) g_setenv("TESSALY_HOST_DATA_DIR", previous.c_str(), TRUE);

  EXPECT_EQ(overridden.data, "/tmp/tessaly-x/webview");
  EXPECT_EQ(overridden.cache, "/tmp/tessaly-x/cache");
  EXPECT_EQ(user.data, std::string(g_get_user_data_dir()) + "/tessaly/webview");
  EXPECT_EQ(user.cache, std::string(g_get_user_cache_dir()) + "/tessaly");
}

}  // namespace
}  // namespace tessaly::host::linux_backend
