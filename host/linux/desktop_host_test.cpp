/*
 * Drives a real DesktopHost on an X display through the HostTest fixture: tests call host commands
 * from the page's script, press keys and click with xdotool, send close requests with wmctrl, and
 * read back X window properties, tray widgets, dialogs, written files and notifications. The
 * helpers read _NET_WM_STATE and _NET_WM_DESKTOP, hold a hotkey from a second X client, set
 * environment variables for a scope and run background programs such as dunst. Most checks go
 * through waitUntil, because the window manager, WebKit and the notification service answer
 * asynchronously.
 */
#include "linux/desktop_host.h"

#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "core/desktop_pin.h"
#include "linux/launch_at_login.h"
#include "linux/test_support.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace tessaly::host::linux_backend {
namespace {

using namespace testing;

// Formats the window's X id as eight hex digits after 0x, the form that wmctrl -i takes.
std::string xid(GtkWindow* window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx",
                gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
  return text;
}

// The atoms of _NET_WM_STATE that the window manager set on the window.
std::set<std::string> netWmState(GtkWindow* window) {
  std::set<std::string> names;
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  // Reads the property without deleting it; a window with no state set leaves the set empty.
  if (gdk_property_get(
          gtk_widget_get_window(GTK_WIDGET(window)), gdk_atom_intern_static_string("_NET_WM_STATE"),
          gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format, &length, &data)) {
    // GDK returns atom properties as an array of GdkAtom, so the byte length divided by the
    // GdkAtom size is the number of atoms.
    const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
    for (std::size_t i = 0; i < static_cast<std::size_t>(length) / sizeof(GdkAtom); ++i) {
      gchar* name = gdk_atom_name(atoms[i]);
      names.insert(name);
      g_free(name);
    }
    g_free(data);
  }
  return names;
}

// The window manager's _NET_WM_DESKTOP of the window: its workspace, or kAllDesktops.
constexpr unsigned long kAllDesktops = 0xffffffff;
std::optional<unsigned long> wmDesktop(GtkWindow* window) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  std::optional<unsigned long> desktop;
  // Items of format 32 arrive as longs.
  if (gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)),
                       gdk_atom_intern_static_string("_NET_WM_DESKTOP"),
                       gdk_atom_intern_static_string("CARDINAL"), 0, 1, FALSE, &type, &format,
                       &length, &data)) {
    // The mask keeps the low 32 bits, so an all-ones value that was sign-extended into a long
    // still equals kAllDesktops.
    if (format == 32 && length >= static_cast<gint>(sizeof(long))) {
      desktop = *reinterpret_cast<const unsigned long*>(data) & 0xffffffffUL;
    }
    g_free(data);
  }
  return desktop;
}

// Another X client holding Alt+Shift+C, with and without Caps Lock and Num Lock, for its life.
class AltShiftCHeldElsewhere {
 public:
  // A grab on the root window makes the server refuse the same grab to the host; each grab covers
  // one exact modifier set, hence four: plain, Caps Lock, Num Lock (Mod2) and both.
  AltShiftCHeldElsewhere() : x_(XOpenDisplay(nullptr)) {
    if (x_ == nullptr) return;
    const KeyCode key = XKeysymToKeycode(x_, XK_c);
    for (const unsigned int locks :
         {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
      XGrabKey(x_, key, Mod1Mask | ShiftMask | locks, DefaultRootWindow(x_), False, GrabModeAsync,
               GrabModeAsync);
    }
    // XSync makes the grabs take effect before the host starts, so that the host's own grab fails.
    XSync(x_, False);
  }
  ~AltShiftCHeldElsewhere() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  AltShiftCHeldElsewhere(const AltShiftCHeldElsewhere&) = delete;
  AltShiftCHeldElsewhere& operator=(const AltShiftCHeldElsewhere&) = delete;
  // False when no display could be opened; the grabs were then not made.
  bool held() const { return x_ != nullptr; }

 private:
  Display* x_;
};

GdkWindowState windowState(GtkWindow* window) {
  return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)));
}

// Lets everything the X server has sent so far reach its handlers.
void drainDisplay() {
  // gdk_display_sync waits until the server has handled every request; the loop then dispatches
  // each pending source without blocking.
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The previous value is kept so that the destructor can restore it, or unset the variable when
    // there was none.
    if (const char* old = g_getenv(name)) old_ = old;
    g_setenv(name, value.c_str(), TRUE);
  }
  ~ScopedEnv() {
    if (old_) {
      g_setenv(name_, old_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program started in the background and ended by its id.
class Background {
 public:
  // The child is found through PATH, its output is discarded and it is not reaped, so that the
  // destructor can send SIGTERM and wait for it.
  explicit Background(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, &error)) {
      // A failed start records a test failure and leaves pid_ at 0, which makes the destructor do
      // nothing.
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
      g_error_free(error);
    }
  }
  ~Background() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }

 private:
  GPid pid_ = 0;
};

// Asks the session bus's NameHasOwner; false when the bus or the call cannot be reached.
bool busNameOwned(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned == TRUE;
}

// A toplevel of `type` that is shown, or null.
GtkWidget* shownToplevel(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it != nullptr; it = it->next) {
    auto* widget = static_cast<GtkWidget*>(it->data);
    // When several shown toplevels match, the last one in the list is returned.
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget)) {
      found = widget;
    }
  }
  g_list_free(windows);
  return found;
}

class DesktopHostTest : public HostTest {
 protected:
  // Starts the host on the start address with the blank test page instead of the built interface.
  void startHost() { HostTest::startHost(kStartUri, blankPage()); }

  // Counts "quick-add" events in the page.
  void countQuickAdds() {
    // The listener pushes each payload, so the array's length counts the events and its items show
    // their payloads.
    callOk(view(), R"JS(
      window.quickAdds = [];
      window.__TESSALY_HOST__.listen('quick-add', (payload) => window.quickAdds.push(payload));
      return null;)JS");
  }
  json quickAdds() { return callOk(view(), "return window.quickAdds;"); }

  // Calls a host command through the page's bridge; settle turns the promise into an object with
  // ok and either value or name and message, as the expectations below compare.
  json invoke(const std::string& method, const json& params = json::object()) {
    return callOk(
        view(),
        std::string(kSettle) +
            "return await settle(window.__TESSALY_HOST__.invoke(method, JSON.parse(params)));",
        {{"method", method}, {"params", params.dump()}});
  }
};

TEST_F(DesktopHostTest, CloseRequestsHideIgnoreOrQuitByThePolicy) {
  startHost();
  int deleteEvents = 0;
  // Counts GDK delete events, the close requests, and returns FALSE so that the host's own
  // handling still runs.
  g_signal_connect(gtkWindow(), "event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer count) -> gboolean {
                     if (event->type == GDK_DELETE) ++*static_cast<int*>(count);
                     return FALSE;
                   }),
                   &deleteEvents);
  const std::string id = xid(gtkWindow());

  // Pinned: the window manager's close request changes nothing.
  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", true}}), (json{{"ok", true}, {"value", nullptr}}));
  // wmctrl -c with the window's id asks the window manager to close it, which reaches the window
  // as a delete event.
  ASSERT_EQ(run({"wmctrl", "-i", "-c", id}).status, 0);
  // Waiting on the delete event shows the request arrived; the window still being visible
  // afterwards is what pinning has to keep.
  ASSERT_TRUE(waitUntil([&] { return deleteEvents == 1; }));
  drainDisplay();
  EXPECT_TRUE(window().visible());
  EXPECT_TRUE(state_.windowPinned());

  // Not pinned: the window hides and the program runs on, tray and all.
  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", false}})["ok"], true);
  ASSERT_EQ(run({"wmctrl", "-i", "-c", id}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return !window().visible(); }));
  EXPECT_EQ(deleteEvents, 2);
  // The GTK window still exists: hiding is not closing.
  EXPECT_NE(window().window(), nullptr);
  EXPECT_NE(host_->tray(), nullptr);
  EXPECT_TRUE(quits_.empty());

  // Starting the application again brings it back, focused; again while shown does nothing.
  host_->reopen();
  ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(gtkWindow()) == TRUE; }));
  host_->reopen();
  EXPECT_TRUE(window().visible());

  // With close-to-quit on, the same request closes the window and ends the program.
  ASSERT_EQ(invoke("set_close_to_quit", {{"enabled", true}})["ok"], true);
  ASSERT_EQ(run({"wmctrl", "-i", "-c", id}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return !quits_.empty(); }));
  // Exactly one quit with status 0; the window is then gone, so nativeWindow reports
  // kNoNativeWindow and the pinned state is reset.
  EXPECT_EQ(quits_, std::vector<int>{0});
  EXPECT_EQ(host_->window()->window(), nullptr);
  EXPECT_EQ(host_->nativeWindow(), NativeWindow::failure(std::string(kNoNativeWindow)));
  EXPECT_FALSE(state_.windowPinned());
}

TEST_F(DesktopHostTest, PinningKeepsTheWindowBelowOnEveryDesktopAndUnpinningRestoresIt) {
  startHost();
  const std::set<std::string> pinnedAtoms{"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR",
                                          "_NET_WM_STATE_SKIP_PAGER"};
  // std::includes needs sorted ranges, which std::set gives.
  const auto has = [](const std::set<std::string>& all, const std::set<std::string>& some) {
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
  };
  // On every workspace: the window manager puts a sticky window on "all desktops".
  const auto pinnedState = [&] {
    return has(netWmState(gtkWindow()), pinnedAtoms) && wmDesktop(gtkWindow()) == kAllDesktops;
  };
  EXPECT_FALSE(pinnedState());

  const json btn = {{"x", 12}, {"y", 4}, {"width", 24}, {"height", 24}};
  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", true}, {"btn", btn}})["ok"], true);
  EXPECT_TRUE(state_.windowPinned());
  // On failure the message prints the state atoms the window manager has set.
  ASSERT_TRUE(waitUntil(pinnedState)) << ::testing::PrintToString(netWmState(gtkWindow()));

  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", false}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] {
    // Unpinned, no state atom is left and the window is back on a single desktop.
    return netWmState(gtkWindow()).empty() && wmDesktop(gtkWindow()) != kAllDesktops;
  })) << ::testing::PrintToString(netWmState(gtkWindow()));
  EXPECT_FALSE(state_.windowPinned());

  // A window that was kept above comes back above; flags it had before pinning are cleared.
  DesktopWindow* model = window().nativeWindow().value();
  model->setLevel(3);
  model->setCollectionBehavior(kStationary);
  ASSERT_TRUE(waitUntil([&] {
    return netWmState(gtkWindow()) ==
           std::set<std::string>{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_PAGER"};
  })) << ::testing::PrintToString(netWmState(gtkWindow()));
  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", true}})["ok"], true);
  ASSERT_TRUE(waitUntil(pinnedState));
  // Pinning below replaces above; the two atoms are not set together.
  EXPECT_FALSE(netWmState(gtkWindow()).contains("_NET_WM_STATE_ABOVE"));
  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", false}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] {
    return netWmState(gtkWindow()) == std::set<std::string>{"_NET_WM_STATE_ABOVE"};
  })) << ::testing::PrintToString(netWmState(gtkWindow()));
  // The level comes back, while the collection flags end at 0 rather than kStationary.
  EXPECT_EQ(model->level(), 3);
  EXPECT_EQ(model->collectionBehavior(), 0u);
}

// The real interface: its title bar's pin control pins and unpins the window through the host,
// and while pinned the page takes no other click. Clicks are real pointer input from the X server.
TEST_F(DesktopHostTest, TheTitleBarPinControlPinsTheWindowAndThePageIgnoresOtherClicks) {
  HostTest::startHost(kStartUri, embeddedWebFiles());
  // The element's centre in root-window coordinates, its page position plus the web view's origin,
  // or nothing while the element is absent.
  const auto centreOf = [&](const std::string& selector) -> std::optional<std::pair<int, int>> {
    const ScriptResult r = callInPage(view(), R"JS(
      const element = document.querySelector(selector);
      if (!element) return null;
      const box = element.getBoundingClientRect();
      return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];)JS",
                                      {{"selector", selector}});
    if (!r.value || !r.value->is_array()) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view())), &x, &y);
    return std::pair{x + (*r.value)[0].get<int>(), y + (*r.value)[1].get<int>()};
  };
  const auto click = [&](const std::string& selector) {
    std::optional<std::pair<int, int>> at;
    // Waits until the element exists, then moves the real pointer there and clicks button 1;
    // --sync waits for the pointer to arrive before clicking.
    if (!waitUntil([&] { return (at = centreOf(selector)).has_value(); })) return false;
    return run({"xdotool", "mousemove", "--sync", std::to_string(at->first),
                std::to_string(at->second), "click", "1"})
               .status == 0;
  };
  // Only BELOW is checked here, the part of the pinned state this test needs to see in X.
  const auto pinnedAtoms = [&] { return netWmState(gtkWindow()).contains("_NET_WM_STATE_BELOW"); };
  const auto registerSelected = [&] {
    return callOk(view(),
                  "return document.querySelector('[role=tab][aria-selected=true]')?.textContent;");
  };

  // Clicking a tab both waits for the sign-in page and shows that clicks reach the page before
  // pinning.
  ASSERT_TRUE(click(R"([role="tab"])")) << "the sign-in page never showed";
  ASSERT_EQ(registerSelected(), "登录");

  ASSERT_TRUE(click(R"(button[aria-label="钉在桌面"])"));
  ASSERT_TRUE(waitUntil(pinnedAtoms)) << ::testing::PrintToString(netWmState(gtkWindow()));
  EXPECT_TRUE(state_.windowPinned());
  // The page takes its pinned state once the command has answered.
  ASSERT_TRUE(waitUntil([&] {
    return callOk(view(), "return document.documentElement.classList.contains('pinned');") == true;
  }));

  // The "注册" tab does not answer while pinned.
  ASSERT_TRUE(click(R"([role="tab"]:not([aria-selected="true"]))"));
  // drainDisplay lets the click be handled before the selection is read, so an unchanged tab means
  // the click was ignored.
  drainDisplay();
  EXPECT_EQ(registerSelected(), "登录");

  // While pinned the pin button carries another label, so it is found by its new aria-label.
  ASSERT_TRUE(click(R"(button[aria-label="已钉在桌面（再次点击解除）"])"));
  ASSERT_TRUE(waitUntil([&] { return !pinnedAtoms() && !state_.windowPinned(); }));
  ASSERT_TRUE(click(R"([role="tab"]:not([aria-selected="true"]))"));
  EXPECT_TRUE(waitUntil([&] { return registerSelected() == "注册"; }));
}

TEST_F(DesktopHostTest, TheHotkeyShowsTheWindowAndSendsOneQuickAddPerPress) {
  startHost();
  // An empty error stream means bridge, tray and default hotkey all started.
  EXPECT_EQ(startupErrors(), "");
  countQuickAdds();
  // Hidden first, so that the key press has to show the window.
  gtk_widget_hide(GTK_WIDGET(gtkWindow()));
  ASSERT_TRUE(waitUntil([&] { return !window().visible(); }));

  ASSERT_EQ(run({"xdotool", "key", "alt+shift+c"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return !quickAdds().empty(); }));
  drainDisplay();  // the key's release, and anything else it caused, has been handled
  // One press gives one event with a null payload, also after the key's release has been handled.
  EXPECT_EQ(quickAdds(), json::array({nullptr}));
  EXPECT_TRUE(window().visible());
  EXPECT_TRUE(waitUntil([&] { return gtk_window_is_active(gtkWindow()) == TRUE; }));

  // A label is refused and the hotkey in force stays; a new candidate replaces it.
  EXPECT_EQ(
      invoke("set_quick_add_hotkey", {{"hotkeyId", "Alt + Shift + C"}}),
      (json{{"ok", false}, {"name", "Error"}, {"message", "不支持的热键候选：Alt + Shift + C"}}));
  ASSERT_EQ(run({"xdotool", "key", "alt+shift+c"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return quickAdds().size() == 2; }));
  ASSERT_EQ(invoke("set_quick_add_hotkey", {{"hotkeyId", "ctrl+shift+d"}})["ok"], true);
  // The old combination is pressed before the new one; only the new one may add an event, so the
  // count must stop at 3.
  ASSERT_EQ(run({"xdotool", "key", "alt+shift+c"}).status, 0);
  ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+d"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return quickAdds().size() >= 3; }));
  drainDisplay();
  EXPECT_EQ(quickAdds().size(), 3u) << "the old hotkey still fired";
}

TEST_F(DesktopHostTest, TheTrayMenuShowsQuickAddsAndQuitsEvenWhilePinned) {
  startHost();
  Tray* tray = host_->tray();
  ASSERT_NE(tray, nullptr) << startupErrors();
  // The indicator's id and title are kTrayId and kTrayTooltip.
  EXPECT_STREQ(app_indicator_get_id(tray->indicator()), "main-tray");
  EXPECT_STREQ(app_indicator_get_title(tray->indicator()), "Tessaly");
  EXPECT_EQ(app_indicator_get_status(tray->indicator()), APP_INDICATOR_STATUS_ACTIVE);
  const char* icon = app_indicator_get_icon(tray->indicator());
  ASSERT_NE(icon, nullptr);
  GdkPixbuf* image = gdk_pixbuf_new_from_file(icon, nullptr);
  ASSERT_NE(image, nullptr) << icon;
  // The icon file is the 32 × 32 PNG that writeTrayIcon saved.
  EXPECT_EQ(gdk_pixbuf_get_width(image), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 32);
  g_object_unref(image);

  std::vector<std::string> labels;
  // The labels, in menu order, must match kTrayItems.
  GList* items = gtk_container_get_children(GTK_CONTAINER(tray->menu()));
  for (GList* it = items; it != nullptr; it = it->next) {
    labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(it->data)));
  }
  g_list_free(items);
  EXPECT_EQ(labels, (std::vector<std::string>{"显示主窗口", "快速添加今日任务", "退出Tessaly"}));
  // The click that does not open the menu activates the first entry.
  EXPECT_EQ(app_indicator_get_secondary_activate_target(tray->indicator()),
            GTK_WIDGET(tray->item("show")));

  countQuickAdds();
  gtk_widget_hide(GTK_WIDGET(gtkWindow()));
  // The show entry must not send quick-add, so the event list stays empty; the quick-add entry
  // shows the window and sends one event.
  gtk_menu_item_activate(tray->item("show"));
  EXPECT_TRUE(window().visible());
  EXPECT_EQ(quickAdds(), json::array());
  gtk_widget_hide(GTK_WIDGET(gtkWindow()));
  gtk_menu_item_activate(tray->item("quick-add"));
  EXPECT_TRUE(window().visible());
  EXPECT_TRUE(waitUntil([&] { return quickAdds() == json::array({nullptr}); }));

  // Pinned and with close-to-quit off, the quit entry still ends the program with status 0, as
  // TrayAction::Quit's rule says.
  ASSERT_EQ(invoke("pin_to_desktop", {{"pinned", true}})["ok"], true);
  ASSERT_EQ(invoke("set_close_to_quit", {{"enabled", false}})["ok"], true);
  EXPECT_TRUE(quits_.empty());
  gtk_menu_item_activate(tray->item("quit"));
  EXPECT_EQ(quits_, std::vector<int>{0});
}

TEST_F(DesktopHostTest, StartupProblemsAreOneLineEachAndTheProgramRunsOn) {
  // Another program holds the default hotkey. (A second copy of this program would not do: its
  // page registers the hotkey again once loaded, which leaves the key free for a moment.)
  const AltShiftCHeldElsewhere other;
  // Without a display connection the key cannot be held, so the test stops here.
  ASSERT_TRUE(other.held());
  startHost();
  // The hotkey failure is the only start-up line; the tray still exists and commands still answer.
  EXPECT_EQ(startupErrors(),
            "默认全局热键注册失败：注册热键失败（可能被其它应用占用）：X 服务器拒绝抓取按键 "
            "<Alt><Shift>c\n");
  EXPECT_NE(host_->tray(), nullptr);
  EXPECT_EQ(invoke("set_close_to_quit", {{"enabled", true}}),
            (json{{"ok", true}, {"value", nullptr}}));
  // Another candidate still works.
  countQuickAdds();
  // A different combination registers although the default failed, and one press gives one event.
  ASSERT_EQ(invoke("set_quick_add_hotkey", {{"hotkeyId", "alt+shift+d"}})["ok"], true);
  ASSERT_EQ(run({"xdotool", "key", "alt+shift+d"}).status, 0);
  EXPECT_TRUE(waitUntil([&] { return quickAdds().size() == 1; }));
}

TEST_F(DesktopHostTest, AWebBuildWithoutTheBridgeScriptIsOneStartupLineNotACrash) {
  // The blank page alone: a web build that lacks host-bridge.js.
  // Static: the host keeps the table until the fixture ends it.
  static const EmbeddedFile onlyThePage[] = {blankPage()[0]};
  // The first entry of blankPage must be the index page for this table to hold the page alone.
  ASSERT_EQ(onlyThePage[0].path, "/index.html");
  // The host is built here instead of by startHost, to pass this file table; quit statuses and
  // error text are still routed to quits_ and errors_.
  DesktopHostOptions options;
  options.files = onlyThePage;
  options.dirs = dirs_;
  options.quit = [this](int status) { quits_.push_back(status); };
  options.errors = errors_;
  host_ = std::make_unique<DesktopHost>(state_, options);
  host_->start();
  ASSERT_NE(host_->window(), nullptr);
  // The page loading to completion shows the window works without the bridge.
  ASSERT_TRUE(waitUntil(
      [&] { return callInPage(view(), "return document.readyState;").value == json("complete"); }));
  EXPECT_EQ(startupErrors(),
            "页面桥接脚本加载失败，界面无法使用桌面功能：the embedded files have no "
            "host-bridge.js\n");
  // The page runs as in a browser: no host, the page's own Notification.
  EXPECT_EQ(callOk(view(), "return typeof window.__TESSALY_HOST__;"), "undefined");
  EXPECT_TRUE(window().visible());
  EXPECT_TRUE(quits_.empty());
}

TEST_F(DesktopHostTest, TheHttpRouteCarriesLoopbackRequestsAndRefusesOtherAddresses) {
  // A proxy from the environment never sees loopback requests.
  ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
  LoopbackServer server([](SoupServerMessage* msg, const LoopbackServer::Request& request) {
    // The /slow path is paused and never answered, for the timeout and abort cases; every other
    // path echoes method, query, X-Trace header and body as JSON with status 201.
    if (request.path == "/slow") {
      soup_server_message_pause(msg);  // never answers
      return;
    }
    std::string trace;
    // Header names are matched without regard to case.
    for (const auto& [name, value] : request.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "X-Trace") == 0) trace = value;
    }
    LoopbackServer::reply(msg, 201, "application/json",
                          json{{"method", request.method},
                               {"query", request.query},
                               {"trace", trace},
                               {"body", request.body}}
                              .dump());
  });
  ASSERT_NE(server.port, 0);
  startHost();
  // One script sends six fetches in turn: a POST with query, headers and body; a GET through the
  // name localhost; three addresses the route must refuse, one of them with another host after a
  // user-info part; and a 200 ms timeout. A seventh, to /slow, is left running with an
  // AbortController.
  const json results = callOk(view(), std::string(kSettle) + R"JS(
    const http = window.__TESSALY_HOST__.http;
    const base = `http://127.0.0.1:${port}`;
    const posted = await settle(http.fetch({url: `${base}/api/v1/sync/push?x=1`, method: 'post',
        headers: {'Content-Type': 'application/json', 'X-Trace': 't1'}, body: '{"since":0}',
        timeoutMs: 10000}));
    const viaName = await settle(http.fetch({url: `http://localhost:${port}/ping`,
        headers: new Headers({'X-Trace': 't2'})}));
    const refused = await settle(http.fetch({url: `http://127.0.0.2:${port}/ping`}));
    const external = await settle(http.fetch({url: 'https://example.com/'}));
    const disguised = await settle(http.fetch({url: `http://127.0.0.1@127.0.0.2:${port}/`}));
    const timedOut = await settle(http.fetch({url: `${base}/slow`, timeoutMs: 200}));
    window.controller = new AbortController();
    window.aborted = settle(http.fetch({url: `${base}/slow`}, {signal: window.controller.signal}));
    return {posted, viaName, refused, external, disguised, timedOut};)JS",
                              {{"port", std::to_string(server.port)}});
  // Cancelled while the server holds it.
  const auto slow = [&] {
    return std::count_if(server.requests.begin(), server.requests.end(),
                         [](const auto& r) { return r.path == "/slow"; });
  };
  // Two /slow requests reached the server: the timed-out one and the one now waiting to be
  // aborted.
  ASSERT_TRUE(waitUntil([&] { return slow() == 2; }));
  // Aborting makes the pending fetch fail with AbortError, and a request sent after it still
  // succeeds.
  const json cancelled = callOk(view(), std::string(kSettle) + R"JS(
    window.controller.abort();
    const aborted = await window.aborted;
    const after = await settle(window.__TESSALY_HOST__.http.fetch({url: `http://127.0.0.1:${port}/after`}));
    return {aborted, after};)JS",
                                {{"port", std::to_string(server.port)}});

  const json& posted = results["posted"];
  ASSERT_EQ(posted["ok"], true) << posted.dump();
  EXPECT_EQ(posted["value"]["status"], 201);
  // statusText comes from the status line, "Created" for 201.
  EXPECT_EQ(posted["value"]["statusText"], "Created");
  EXPECT_EQ(
      json::parse(posted["value"]["body"].get<std::string>()),
      (json{{"method", "POST"}, {"query", "x=1"}, {"trace", "t1"}, {"body", R"({"since":0})"}}));
  // Headers come back as [name, value] pairs with lower-case names.
  const json headers = posted["value"]["headers"];
  EXPECT_NE(
      std::find(headers.begin(), headers.end(), json::array({"content-type", "application/json"})),
      headers.end())
      << headers.dump();
  ASSERT_EQ(results["viaName"]["ok"], true) << results["viaName"].dump();
  EXPECT_EQ(json::parse(results["viaName"]["value"]["body"].get<std::string>())["trace"], "t2");

  // A refusal may come from the allow list or from the address parser, so either message passes.
  for (const char* key : {"refused", "external", "disguised"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(results[key]["ok"], false);
    EXPECT_TRUE(
        results[key]["message"].get<std::string>().starts_with("the native HTTP route refuses") ||
        results[key]["message"].get<std::string>().starts_with("not an http or https address"))
        << results[key].dump();
  }
  EXPECT_EQ(results["timedOut"]["ok"], false);
  // The timeout surfaces as libcurl's own error text.
  EXPECT_TRUE(results["timedOut"]["message"].get<std::string>().starts_with("Timeout was reached"))
      << results["timedOut"].dump();
  EXPECT_EQ(cancelled["aborted"]["ok"], false);
  EXPECT_EQ(cancelled["aborted"]["name"], "AbortError");
  EXPECT_EQ(cancelled["after"]["ok"], true) << cancelled["after"].dump();

  std::vector<std::string> paths;
  for (const auto& request : server.requests) paths.push_back(request.path);
  // Only carried requests appear, in order; none of the three refused ones reached the server.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/api/v1/sync/push", "/ping", "/slow", "/slow", "/after"}))
      << "a refused request reached the server, or a carried one did not";
}

TEST_F(DesktopHostTest, IpLocateDirectAsksTheConfiguredServiceWithoutAProxy) {
  std::string answer = R"({"success": true, "latitude": 31.2304, "longitude": 121.4737,
                           "country_code": "cn", "city": "Shanghai"})";
  LoopbackServer server([&answer](SoupServerMessage* msg, const LoopbackServer::Request&) {
    LoopbackServer::reply(msg, 200, "application/json", answer);
  });
  ASSERT_NE(server.port, 0);
  // ipLocationUrl reads TESSALY_IP_LOCATION_URL, which points the command at the loopback server.
  ScopedEnv service("TESSALY_IP_LOCATION_URL", "http://127.0.0.1:" + std::to_string(server.port));
  // A proxy the system imposes is gone around; this one would refuse every connection.
  ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
  ScopedEnv allProxy("ALL_PROXY", "http://127.0.0.1:9");
  startHost();

  // Only latitude, longitude and the upper-cased country code come back; city is dropped.
  EXPECT_EQ(
      invoke("ip_locate_direct"),
      (json{{"ok", true},
            {"value", {{"latitude", 31.2304}, {"longitude", 121.4737}, {"country_code", "CN"}}}}));
  // The lambda captured answer by reference, so this changes the server's next reply; success
  // false becomes a malformed-payload error.
  answer = R"({"success": false, "message": "reserved range"})";
  EXPECT_EQ(
      invoke("ip_locate_direct"),
      (json{{"ok", false}, {"name", "Error"}, {"message", "ip-locate-direct payload malformed"}}));
  // Both calls reached the server as GET on the root path, so neither went through the proxies.
  ASSERT_EQ(server.requests.size(), 2u);
  for (const auto& request : server.requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/");
  }
}

TEST_F(DesktopHostTest, NotificationsReachTheNotificationService) {
  // dunst owns the notification bus name once it is ready, which the wait checks before the host
  // starts.
  Background dunst({"dunst"});
  ASSERT_TRUE(waitUntil([] { return busNameOwned("org.freedesktop.Notifications"); }));
  startHost();
  // The permission must read granted before the page uses Notification.
  ASSERT_TRUE(
      waitUntil([&] { return callOk(view(), "return Notification.permission;") == "granted"; }));
  // Two routes are tried: the page's Notification constructor and the bridge's notify call.
  const json results = callOk(view(), std::string(kSettle) + R"JS(
    const requested = await Notification.requestPermission();
    const shown = await new Promise((resolve) => {
      const n = new Notification('Tessaly 提醒', {body: '买菜'});
      n.onshow = () => resolve('show');
      n.onerror = () => resolve('error');
    });
    const direct = await settle(window.__TESSALY_HOST__.notification.notify(
        {title: 'Tessaly 提醒', body: '【提前1天】交作业'}));
    return {requested, shown, direct};)JS");
  EXPECT_EQ(results, (json{{"requested", "granted"},
                           {"shown", "show"},
                           {"direct", {{"ok", true}, {"value", nullptr}}}}));

  // close-all moves the shown notifications into dunst's history, which is then read as JSON until
  // both appear.
  ASSERT_EQ(run({"dunstctl", "close-all"}).status, 0);
  std::multiset<std::string> seen;
  ASSERT_TRUE(waitUntil([&] {
    // Parsed without exceptions: while the output is not valid JSON the result is discarded and
    // the wait tries again.
    const json history = json::parse(run({"dunstctl", "history"}).out, nullptr, false);
    seen.clear();
    if (history.is_discarded()) return false;
    for (const json& n : history["data"][0]) {
      seen.insert(n["appname"]["data"].get<std::string>() + " | " +
                  n["summary"]["data"].get<std::string>() + " | " +
                  n["body"]["data"].get<std::string>());
    }
    return seen.size() >= 2;
  }));
  // Both routes report the app name Tessaly.
  EXPECT_EQ(seen, (std::multiset<std::string>{"Tessaly | Tessaly 提醒 | 买菜",
                                              "Tessaly | Tessaly 提醒 | 【提前1天】交作业"}));
}

// Notifications dunst holds now, shown or queued.
int notificationsPending() {
  int count = 0;
  // Each count prints one number; a failed call adds nothing.
  for (const char* which : {"displayed", "waiting"}) {
    const ProgramRun answer = run({"dunstctl", "count", which});
    if (answer.status == 0) count += std::atoi(answer.out.c_str());
  }
  return count;
}

TEST_F(DesktopHostTest, AReminderDueWhileTheWindowIsClosedToTheTrayRingsOnTime) {
  Background dunst({"dunst"});
  ASSERT_TRUE(waitUntil([] { return busNameOwned("org.freedesktop.Notifications"); }));
  startHost();
  ASSERT_TRUE(
      waitUntil([&] { return callOk(view(), "return Notification.permission;") == "granted"; }));
  // A ringer's shape: a short poll, and a timer for the reminder's moment that raises the
  // notification the way notifyUser does, through the page's Notification.
  constexpr int kPollMs = 250;
  constexpr int kDueInMs = 4000;
  // The page records each poll's time and visibility, schedules the notification, and returns the
  // due moment in milliseconds since the epoch.
  const json due = callOk(view(), R"JS(
    window.ticks = [];
    window.pollTimer = setInterval(() => window.ticks.push(
        [Date.now(), document.visibilityState]), Number(pollMs));
    const due = Date.now() + Number(dueInMs);
    setTimeout(() => {
      new Notification('Tessaly 提醒', {body: '给妈妈打电话'});
    }, Number(dueInMs));
    return due;)JS",
                          {{"pollMs", kPollMs}, {"dueInMs", kDueInMs}});
  ASSERT_TRUE(due.is_number_integer()) << due;

  // The close button of a window that is not pinned hides it to the tray.
  ASSERT_EQ(run({"wmctrl", "-i", "-c", xid(gtkWindow())}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return !window().visible(); }));
  ASSERT_TRUE(
      waitUntil([&] { return callOk(view(), "return document.visibilityState;") == "hidden"; }));
  // g_get_real_time is in microseconds, so dividing by 1000 compares it with the page's Date.now
  // milliseconds.
  ASSERT_LT(g_get_real_time() / 1000, due.get<std::int64_t>()) << "hidden only after the moment";

  // Asked at most every 100 ms: dunstctl blocks the loop while it runs, and asked on every turn it
  // would keep the loop's tick always due, so the web view's lower-priority sources (the page's
  // messages among them) would never get theirs.
  auto lastAsked = std::chrono::steady_clock::now() - 1s;
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAsked < 100ms) return false;
        lastAsked = now;
        return notificationsPending() > 0;
      },
      20s));
  const std::int64_t arrived = g_get_real_time() / 1000;
  // Arrival within 2 s of the due moment counts as on time.
  EXPECT_LE(arrived - due.get<std::int64_t>(), 2000) << "the notification came late";
  EXPECT_FALSE(window().visible());

  // The page's timers keep their cadence while hidden. WebKit's hidden-page alignment, which sets
  // in a moment after hiding, would space these polls a whole second apart by now.
  const std::int64_t settled = due.get<std::int64_t>() + 3000;
  ASSERT_TRUE(waitUntil([&] { return g_get_real_time() / 1000 >= settled; }));
  const json hiddenGaps = callOk(view(), R"JS(
    clearInterval(window.pollTimer);
    const late = window.ticks.filter(([at, state]) => at >= Number(from) && state === 'hidden');
    const gaps = late.slice(1).map(([at], i) => at - late[i][0]);
    return gaps.sort((a, b) => a - b);)JS",
                                 {{"from", due}});
  ASSERT_GE(hiddenGaps.size(), 2u) << hiddenGaps;
  // The median gap must stay under 500 ms, twice the 250 ms poll; with one-second alignment it
  // would be near 1000.
  EXPECT_LT(hiddenGaps[hiddenGaps.size() / 2].get<int>(), 2 * kPollMs) << hiddenGaps;

  ASSERT_EQ(run({"dunstctl", "close-all"}).status, 0);
  std::vector<std::string> seen;
  ASSERT_TRUE(waitUntil([&] {
    const json history = json::parse(run({"dunstctl", "history"}).out, nullptr, false);
    seen.clear();
    if (history.is_discarded()) return false;
    for (const json& n : history["data"][0]) {
      seen.push_back(n["summary"]["data"].get<std::string>() + " | " +
                     n["body"]["data"].get<std::string>());
    }
    return !seen.empty();
  }));
  // Exactly one notification, the reminder's, so the hidden page raised it once.
  EXPECT_EQ(seen, std::vector<std::string>{"Tessaly 提醒 | 给妈妈打电话"});
}

TEST_F(DesktopHostTest, FilesAreWrittenAndReadOnlyWhereTheUserChoseInADialog) {
  startHost();
  const std::string folder = scratch_ + "/exports";
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0);

  // Save: the page proposes a name, the user picks the folder.
  json saved;
  bool savedDone = false;
  // The script is started, not awaited, because its promise stays pending until the test answers
  // the dialog.
  startInPage(view(), std::string(kSettle) + R"JS(
    return await settle(window.__TESSALY_HOST__.dialog.save({defaultName: 'tessaly-export-20250101-0930.json',
        filters: [{name: 'JSON 备份', extensions: ['json']}]}));)JS",
              {}, [&](ScriptResult r) {
                // A script error is stored in place of the value so that the comparison shows it.
                saved = r.value.value_or(json(r.error));
                savedDone = true;
              });
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (chooser = shownToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  // The dialog is attached to the main window and set up as a save dialog with the proposed name
  // and the one filter.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), gtkWindow());
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
  gchar* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(proposed, "tessaly-export-20250101-0930.json");
  g_free(proposed);
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "JSON 备份");
  g_slist_free(filters);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
  // The folder change is waited on before accepting, so the accepted path lies in that folder.
  ASSERT_TRUE(waitUntil([&] {
    gchar* now = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const bool there = now != nullptr && folder == now;
    g_free(now);
    return there;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitUntil([&] { return savedDone; }));
  const std::string path = folder + "/tessaly-export-20250101-0930.json";
  // The answer is the chosen folder joined with the proposed name.
  ASSERT_EQ(saved, (json{{"ok", true}, {"value", path}}));

  const json writes = callOk(view(), std::string(kSettle) + R"JS(
    const fs = window.__TESSALY_HOST__.fs;
    return [
      await settle(fs.writeFile(path, '{"tasks":["买菜"]}')),
      await settle(fs.writeFile(path + '.bin', new Uint8Array([0, 255, 16]))),
      await settle(fs.writeFile(folder + '/../exports/tessaly-export-20250101-0930.json', 'x')),
      await settle(fs.readFile(path)),
    ];)JS",
                             {{"path", path}, {"folder", folder}});
  ASSERT_EQ(writes.size(), 4u);
  // Only the text write to the chosen path succeeds: bytes are refused, the same file reached
  // through .. is refused, and the save grant does not allow reading.
  EXPECT_EQ(writes[0], (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(writes[1]["ok"], false);
  EXPECT_EQ(writes[2]["ok"], false);
  EXPECT_EQ(writes[3]["ok"], false) << "a save dialog does not grant reading";
  EXPECT_EQ(readFile(path), R"({"tasks":["买菜"]})");
  // The refused binary write left no file behind.
  EXPECT_FALSE(g_file_test((path + ".bin").c_str(), G_FILE_TEST_EXISTS));

  // Open: the user picks a file, which the page may then read, as text or as bytes.
  const std::string csv = folder + "/滴答清单.csv";
  // The file starts with a UTF-8 byte order mark and uses CRLF line ends, which the text read must
  // return unchanged and whose first three bytes the binary read must return.
  ASSERT_TRUE(g_file_set_contents(csv.c_str(), "\xef\xbb\xbf标题,日期\r\n买菜,2025-01-01\r\n", -1,
                                  nullptr));
  json opened;
  bool openedDone = false;
  startInPage(view(), std::string(kSettle) + R"JS(
    const host = window.__TESSALY_HOST__;
    const path = await host.dialog.open({filters: [{name: '备份', extensions: ['json', 'csv']}]});
    return {path, text: await settle(host.fs.readFile(path)),
            bytes: Array.from(await host.fs.readFile(path, {binary: true})).slice(0, 3)};)JS",
              {}, [&](ScriptResult r) {
                opened = r.value.value_or(json(r.error));
                openedDone = true;
              });
  ASSERT_TRUE(waitUntil(
      [&] { return (chooser = shownToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  // Accepted only once the chooser reports this file as selected.
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), csv.c_str());
  ASSERT_TRUE(waitUntil([&] {
    gchar* now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool chosen = now != nullptr && csv == now;
    g_free(now);
    return chosen;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitUntil([&] { return openedDone; }));
  // The open dialog grants reading the chosen file both as text and as bytes.
  EXPECT_EQ(
      opened,
      (json{{"path", csv},
            {"text", {{"ok", true}, {"value", "\xef\xbb\xbf标题,日期\r\n买菜,2025-01-01\r\n"}}},
            {"bytes", {0xef, 0xbb, 0xbf}}}));
}

TEST_F(DesktopHostTest, MessageDialogsAreModalAndAnswerTheButton) {
  startHost();
  json answer;
  bool done = false;
  // The message dialog's promise settles only when its button is clicked, so the script is
  // started, not awaited.
  startInPage(view(), R"JS(
    return await window.__TESSALY_HOST__.dialog.message('切换桌面钉选失败：无法获取窗口',
        {title: '操作失败', kind: 'error', okLabel: '知道了'});)JS",
              {}, [&](ScriptResult r) {
                answer = r.value.value_or(json(r.error));
                done = true;
              });
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (dialog = shownToplevel(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "操作失败");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), gtkWindow());
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_NE(ok, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "知道了");
  // With only okLabel given there is no cancel button.
  EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL), nullptr);
  gtk_button_clicked(GTK_BUTTON(ok));
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // The OK button answers true.
  EXPECT_EQ(answer, json(true));
}

TEST_F(DesktopHostTest, LinksTheUserClicksLeaveTheWebViewForTheDefaultApplication) {
  // A stand-in browser that records what it was asked to open.
  const std::string log = scratch_ + "/opened.txt";
  const std::string script = scratch_ + "/browser.sh";
  ASSERT_TRUE(g_file_set_contents(script.c_str(),
                                  ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n").c_str(),
                                  -1, nullptr));
  ASSERT_EQ(g_chmod(script.c_str(), 0755), 0);
  const std::string apps = std::string(g_get_user_data_dir()) + "/applications";
  ASSERT_EQ(g_mkdir_with_parents(apps.c_str(), 0700), 0);
  ASSERT_TRUE(g_file_set_contents(
      (apps + "/tessaly-test-browser.desktop").c_str(),
      ("[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + script +
       " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
       "x-scheme-handler/tel;\n")
          .c_str(),
      -1, nullptr));
  // mimeapps.list in the user config directory makes that entry the default for the four schemes.
  ASSERT_EQ(g_mkdir_with_parents(g_get_user_config_dir(), 0700), 0);
  std::string defaults = "[Default Applications]\n";
  for (const char* scheme : {"http", "https", "mailto", "tel"}) {
    defaults += std::string("x-scheme-handler/") + scheme + "=tessaly-test-browser.desktop\n";
  }
  ASSERT_TRUE(g_file_set_contents((std::string(g_get_user_config_dir()) + "/mimeapps.list").c_str(),
                                  defaults.c_str(), -1, nullptr));

  startHost();
  // Focus is waited for so that the clicks land on the page.
  ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(gtkWindow()) == TRUE; }));
  // Links laid over the page, one per row.
  callOk(view(), R"JS(
    const links = [
      ['blank', 'https://tessaly.example/blank', '_blank'],
      ['mail', 'mailto:help@tessaly.example', ''],
      ['ctrl', 'https://tessaly.example/ctrl', ''],
      ['tel', 'tel:+861012345678', ''],
      ['file', 'file:///etc/passwd', '_blank'],
      ['plain', 'https://tessaly.example/plain', ''],
    ];
    links.forEach(([id, href, target], row) => {
      const a = document.createElement('a');
      a.id = id; a.href = href; a.textContent = id;
      if (target) a.target = target;
      a.style.cssText = `position:fixed;left:20px;top:${20 + row * 40}px;width:200px;height:30px;` +
                        'display:block;z-index:2147483647;background:#fff';
      document.body.appendChild(a);
    });
    return null;)JS");
  // Clicks the link's centre with real pointer input, holding an optional modifier key around the
  // click, then lets the resulting events be handled.
  const auto click = [&](const std::string& id, const std::string& modifier = "") {
    const json rect = callOk(view(),
                             "const r = document.getElementById(id).getBoundingClientRect();"
                             "return [r.left + r.width / 2, r.top + r.height / 2];",
                             {{"id", id}});
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view())), &x, &y);
    std::vector<std::string> argv{"xdotool", "mousemove", "--sync",
                                  std::to_string(x + static_cast<int>(rect[0].get<double>())),
                                  std::to_string(y + static_cast<int>(rect[1].get<double>()))};
    if (!modifier.empty()) argv.insert(argv.end(), {"keydown", modifier});
    argv.insert(argv.end(), {"click", "1"});
    if (!modifier.empty()) argv.insert(argv.end(), {"keyup", modifier});
    ASSERT_EQ(run(argv).status, 0);
    drainDisplay();
  };
  // The log's lines as a multiset, so an address opened twice would be counted twice.
  const auto opened = [&] {
    std::multiset<std::string> lines;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  };

  // The page alone cannot send an address to the system, and file addresses never go. Script run
  // by the test counts as the user's, and WebKit carries that through timers of up to a second,
  // so the page's own attempt comes from a longer one.
  callOk(view(), R"JS(
    await new Promise((resolve) => setTimeout(() => {
      location.href = 'https://evil.example/';
      window.open('https://evil.example/w');
      resolve();
    }, 1500));
    return null;)JS");
  // The file link is clicked by the user yet must not open, and the opener command refuses it as
  // well.
  click("file");
  EXPECT_EQ(invoke("opener_open_url", {{"url", "file:///etc/passwd"}})["ok"], false);

  // Every other click opens its link outside the view, whatever its target or modifier: _blank,
  // mailto, Ctrl, Shift and a plain click.
  click("blank");
  click("mail");
  click("ctrl", "ctrl");
  click("tel", "shift");
  click("plain");
  // The opener command reaches the same handler, here with an address that has a fragment.
  EXPECT_EQ(invoke("opener_open_url", {{"url", "https://tessaly.example/download#linux"}}),
            (json{{"ok", true}, {"value", nullptr}}));
  const std::multiset<std::string> expected{
      "https://tessaly.example/blank", "mailto:help@tessaly.example",
      "https://tessaly.example/ctrl",  "tel:+861012345678",
      "https://tessaly.example/plain", "https://tessaly.example/download#linux"};
  EXPECT_TRUE(waitUntil([&] { return opened().size() >= expected.size(); })) << readFile(log);
  // Equality also shows that the page's own navigation and window.open, and the file link, did not
  // reach the handler.
  EXPECT_EQ(opened(), expected);
  // The web view itself stayed on the interface's own address.
  EXPECT_TRUE(std::string(webkit_web_view_get_uri(view())).starts_with("tessaly://app/"))
      << webkit_web_view_get_uri(view());
}

TEST_F(DesktopHostTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  startHost();
  // The entry lies in the autostart folder of the user config directory.
  const std::string entry = autostartEntryPath();
  EXPECT_EQ(entry, std::string(g_get_user_config_dir()) + "/autostart/com.tessaly.app.desktop");
  EXPECT_EQ(invoke("autostart_is_enabled"), (json{{"ok", true}, {"value", false}}));
  ASSERT_EQ(invoke("autostart_enable"), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("autostart_is_enabled"), (json{{"ok", true}, {"value", true}}));

  // The session's own reader of desktop entries starts this very program, without arguments.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr) << readFile(entry);
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  EXPECT_STREQ(g_app_info_get_executable(G_APP_INFO(info)), self);
  EXPECT_STREQ(g_app_info_get_commandline(G_APP_INFO(info)), self);
  g_free(self);
  g_object_unref(info);

  ASSERT_EQ(invoke("autostart_disable"), (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_FALSE(g_file_test(entry.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(invoke("autostart_is_enabled"), (json{{"ok", true}, {"value", false}}));
  // Disabling when already disabled also succeeds.
  EXPECT_EQ(invoke("autostart_disable"), (json{{"ok", true}, {"value", nullptr}}));
}

TEST_F(DesktopHostTest, TheTitleBarsWindowOperationsReachTheWindow) {
  startHost();
  EXPECT_EQ(invoke("window_is_maximized"), (json{{"ok", true}, {"value", false}}));
  ASSERT_EQ(invoke("window_toggle_maximize")["ok"], true);
  // Maximize and fullscreen change through the window manager, so each new state is waited for.
  ASSERT_TRUE(waitUntil([&] { return invoke("window_is_maximized")["value"] == true; }));
  ASSERT_EQ(invoke("window_toggle_maximize")["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return invoke("window_is_maximized")["value"] == false; }));

  EXPECT_EQ(invoke("window_is_fullscreen"), (json{{"ok", true}, {"value", false}}));
  ASSERT_EQ(invoke("window_set_fullscreen", {{"fullscreen", true}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return invoke("window_is_fullscreen")["value"] == true; }));
  ASSERT_EQ(invoke("window_set_fullscreen", {{"fullscreen", false}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return invoke("window_is_fullscreen")["value"] == false; }));

  ASSERT_EQ(invoke("window_minimize")["ok"], true);
  ASSERT_TRUE(
      waitUntil([&] { return (windowState(gtkWindow()) & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
  // showMainWindow also de-iconifies the window and gives it focus, as the two waits check.
  host_->showMainWindow();
  ASSERT_TRUE(
      waitUntil([&] { return (windowState(gtkWindow()) & GDK_WINDOW_STATE_ICONIFIED) == 0; }));
  ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(gtkWindow()) == TRUE; }));

  // The close button is a close request like the window manager's.
  ASSERT_EQ(invoke("window_close")["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return !window().visible(); }));
  // window_close acts like the window manager's close: the window hides and the program does not
  // quit, since it is not pinned and close-to-quit is off.
  EXPECT_TRUE(quits_.empty());
}

}  // namespace
}  // namespace tessaly::host::linux_backend
